#pragma once
// The player record as PLYCONVB writes it, 18688 bytes. Byte-sized members
// only, like the source record, so the layout is exact without packing
// pragmas. The first table keeps the source's entry size and takes two codes
// from the second table, whose entries shrink from 612 to 610 bytes.
#include <cstddef>
#include <cstdint>

#include "layout/le_int.h"
#include "layout/table.h"
#include "layout/text.h"
#include "records/source_record.h"

namespace records {

// One entry of the first table, 521 bytes: the source entry up to +510,
// Value513 two bytes forward, then the two codes from the second table.
struct EntryB1 {
    layout::Le16 Value0;
    layout::Text<60> Text2;
    std::uint8_t Byte63;
    std::uint8_t Byte64;
    layout::Le32 Value65;
    layout::Le32 Value69;
    layout::Le32 Value73;
    layout::Le32 Value77;
    layout::Le32 Value81;
    layout::Le32 Value85;
    layout::Bytes<0, 2> Bytes89;
    layout::Bytes<1, 6> Bytes92;
    layout::Bytes<1, 18> Bytes98;
    layout::Le32 Value116;
    layout::Le32 Value120;
    layout::Le32 Value124;
    layout::Table<SmallItem, 1, 60> Items128;
    layout::Bytes<1, 75> Bytes428;
    layout::Bytes<1, 5> Bytes503;
    std::uint8_t Byte508;
    std::uint8_t Code509;  // code 0..13
    std::uint8_t Byte510;
    layout::Le32 Value513;  // at offset 511
    std::uint8_t Code475;     // code 0..32
    std::uint8_t Code476;     // code 0..21
    layout::Le32 Value517;
};

// One entry of the second table, 610 bytes: the source entry up to +474,
// then its values from +477 on two bytes further forward.
struct EntryB2 {
    layout::Table<layout::Text<85>, 1, 5> Texts0;
    layout::Le16 Value430;
    layout::Le16 Value432;
    layout::Le32 Value434;
    layout::Le32 Value438;
    layout::Bytes<7, 21> Bytes442;
    layout::Bytes<0, 13> Bytes457;
    std::uint8_t Code471;  // code 0..3
    std::uint8_t Byte472;
    std::uint8_t Byte473;
    std::uint8_t Byte474;
    layout::Le16 Value477;  // at offset 475
    layout::Le16 Value479;  // at offset 477
    std::uint8_t Code481;     // code 0..3, at offset 479
    layout::Bytes<1, 11> Bytes480;
    layout::Bytes<1, 25> Bytes491;
    layout::Bytes<1, 25> Bytes516;
    layout::Bytes<1, 25> Bytes541;
    layout::Bytes<1, 8> Bytes566;
    layout::Bytes<1, 7> Bytes574;
    layout::Bytes<1, 5> Bytes581;
    std::uint8_t Byte586;
    layout::Bytes<1, 23> Bytes587;
};

// The whole target record, 18688 bytes, stored and read as this exact image.
struct PlayerRecordB {
    layout::Le16 RecordIndex;
    layout::Le32 Value2;
    layout::Text<12> Text6;
    layout::Le16 Value19;
    layout::Text<60> Text21;
    layout::Le16 Value82;
    std::uint8_t Byte84;
    std::uint8_t Byte85;
    std::uint8_t Byte86;
    std::uint8_t Byte87;
    std::uint8_t Byte88;
    std::uint8_t Byte89;
    std::uint8_t Byte90;
    std::uint8_t Byte91;
    std::uint8_t Byte92;
    std::uint8_t Byte93;
    std::uint8_t Byte94;
    std::uint8_t Byte95;
    std::uint8_t Byte96;
    std::uint8_t Byte97;
    layout::Bytes<1, 5> Bytes98;
    layout::Bytes<1, 5> Bytes103;  // always written as zeros
    layout::Table<Block15, 1, 5> Blocks108;
    layout::Table<EntryB1, 1, 5> FirstTable;
    layout::Table<EntryB2, 1, 5> SecondTable;
    std::uint8_t UntouchedArea[12826];  // never written by the conversion
    layout::Bytes<1, 24> LastTable;
};

// Sets an entry to its defaults: Byte63 = 2, Code509 = 1, Byte510 = 1,
// Value513 = 1, every other byte zero.
void InitEntryB1(EntryB1& entry);

// Sets all 610 bytes of an entry to zero.
void InitEntryB2(EntryB2& entry);

static_assert(sizeof(EntryB1) == 521 && alignof(EntryB1) == 1);
static_assert(offsetof(EntryB1, Value0) == 0);
static_assert(offsetof(EntryB1, Text2) == 2);
static_assert(offsetof(EntryB1, Byte63) == 63);
static_assert(offsetof(EntryB1, Byte64) == 64);
static_assert(offsetof(EntryB1, Value65) == 65);
static_assert(offsetof(EntryB1, Value69) == 69);
static_assert(offsetof(EntryB1, Value73) == 73);
static_assert(offsetof(EntryB1, Value77) == 77);
static_assert(offsetof(EntryB1, Value81) == 81);
static_assert(offsetof(EntryB1, Value85) == 85);
static_assert(offsetof(EntryB1, Bytes89) == 89);
static_assert(offsetof(EntryB1, Bytes92) == 92);
static_assert(offsetof(EntryB1, Bytes98) == 98);
static_assert(offsetof(EntryB1, Value116) == 116);
static_assert(offsetof(EntryB1, Value120) == 120);
static_assert(offsetof(EntryB1, Value124) == 124);
static_assert(offsetof(EntryB1, Items128) == 128);
static_assert(offsetof(EntryB1, Bytes428) == 428);
static_assert(offsetof(EntryB1, Bytes503) == 503);
static_assert(offsetof(EntryB1, Byte508) == 508);
static_assert(offsetof(EntryB1, Code509) == 509);
static_assert(offsetof(EntryB1, Byte510) == 510);
static_assert(offsetof(EntryB1, Value513) == 511);
static_assert(offsetof(EntryB1, Code475) == 515);
static_assert(offsetof(EntryB1, Code476) == 516);
static_assert(offsetof(EntryB1, Value517) == 517);

static_assert(sizeof(EntryB2) == 610 && alignof(EntryB2) == 1);
static_assert(offsetof(EntryB2, Texts0) == 0);
static_assert(offsetof(EntryB2, Value430) == 430);
static_assert(offsetof(EntryB2, Value432) == 432);
static_assert(offsetof(EntryB2, Value434) == 434);
static_assert(offsetof(EntryB2, Value438) == 438);
static_assert(offsetof(EntryB2, Bytes442) == 442);
static_assert(offsetof(EntryB2, Bytes457) == 457);
static_assert(offsetof(EntryB2, Code471) == 471);
static_assert(offsetof(EntryB2, Byte472) == 472);
static_assert(offsetof(EntryB2, Byte473) == 473);
static_assert(offsetof(EntryB2, Byte474) == 474);
static_assert(offsetof(EntryB2, Value477) == 475);
static_assert(offsetof(EntryB2, Value479) == 477);
static_assert(offsetof(EntryB2, Code481) == 479);
static_assert(offsetof(EntryB2, Bytes480) == 480);
static_assert(offsetof(EntryB2, Bytes491) == 491);
static_assert(offsetof(EntryB2, Bytes516) == 516);
static_assert(offsetof(EntryB2, Bytes541) == 541);
static_assert(offsetof(EntryB2, Bytes566) == 566);
static_assert(offsetof(EntryB2, Bytes574) == 574);
static_assert(offsetof(EntryB2, Bytes581) == 581);
static_assert(offsetof(EntryB2, Byte586) == 586);
static_assert(offsetof(EntryB2, Bytes587) == 587);

static_assert(sizeof(PlayerRecordB) == 18688 && alignof(PlayerRecordB) == 1);
static_assert(offsetof(PlayerRecordB, RecordIndex) == 0);
static_assert(offsetof(PlayerRecordB, Value2) == 2);
static_assert(offsetof(PlayerRecordB, Text6) == 6);
static_assert(offsetof(PlayerRecordB, Value19) == 19);
static_assert(offsetof(PlayerRecordB, Text21) == 21);
static_assert(offsetof(PlayerRecordB, Value82) == 82);
static_assert(offsetof(PlayerRecordB, Byte84) == 84);
static_assert(offsetof(PlayerRecordB, Byte85) == 85);
static_assert(offsetof(PlayerRecordB, Byte86) == 86);
static_assert(offsetof(PlayerRecordB, Byte87) == 87);
static_assert(offsetof(PlayerRecordB, Byte88) == 88);
static_assert(offsetof(PlayerRecordB, Byte89) == 89);
static_assert(offsetof(PlayerRecordB, Byte90) == 90);
static_assert(offsetof(PlayerRecordB, Byte91) == 91);
static_assert(offsetof(PlayerRecordB, Byte92) == 92);
static_assert(offsetof(PlayerRecordB, Byte93) == 93);
static_assert(offsetof(PlayerRecordB, Byte94) == 94);
static_assert(offsetof(PlayerRecordB, Byte95) == 95);
static_assert(offsetof(PlayerRecordB, Byte96) == 96);
static_assert(offsetof(PlayerRecordB, Byte97) == 97);
static_assert(offsetof(PlayerRecordB, Bytes98) == 98);
static_assert(offsetof(PlayerRecordB, Bytes103) == 103);
static_assert(offsetof(PlayerRecordB, Blocks108) == 108);
static_assert(offsetof(PlayerRecordB, FirstTable) == 183);
static_assert(offsetof(PlayerRecordB, SecondTable) == 2788);
static_assert(offsetof(PlayerRecordB, UntouchedArea) == 5838);
static_assert(offsetof(PlayerRecordB, LastTable) == 18664);

}  // namespace records
