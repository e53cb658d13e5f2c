#pragma once
// The player record as PLYCONVA writes it. Byte-sized members only, like the
// source record, so the layout is exact without packing pragmas.
#include <cstddef>
#include <cstdint>

#include "layout/le_int.h"
#include "layout/table.h"
#include "layout/text.h"
#include "records/source_record.h"

namespace records {

// One entry of the first table, 517 bytes: the source entry without its
// unread bytes, Value513 moved two bytes forward and a new Value515.
struct EntryA1 {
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
    std::uint8_t Code509;  // code 0..13 in this layout's numbering
    std::uint8_t Byte510;
    layout::Le32 Value513;  // at offset 511
    layout::Le16 Value515;
};

// One entry of the second table, 612 bytes; 0..481 as in the source entry.
struct EntryA2 {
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
    std::uint8_t Code475;  // code 0..32 in this layout's numbering
    std::uint8_t Code476;  // code 0..21 in this layout's numbering
    layout::Le16 Value477;
    layout::Le16 Value479;
    std::uint8_t Code481;  // code 0..3
    layout::Bytes<1, 11> Bytes482;
    layout::Bytes<1, 25> Bytes493;
    layout::Bytes<1, 25> Bytes518;
    layout::Bytes<1, 25> Bytes543;
    layout::Bytes<1, 8> Bytes568;
    layout::Bytes<1, 7> Bytes576;
    layout::Bytes<1, 5> Bytes583;
    std::uint8_t Byte588;
    layout::Bytes<1, 23> Bytes589;
};

// The whole target record, 18678 bytes; everything after FirstTable lies
// 20 bytes earlier than in the source.
struct PlayerRecordA {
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
    layout::Bytes<1, 5> Bytes103;
    layout::Table<Block15, 1, 5> Blocks108;
    layout::Table<EntryA1, 1, 5> FirstTable;
    layout::Table<EntryA2, 1, 5> SecondTable;
    std::uint8_t UntouchedArea[12825];  // never written by the conversion
    layout::Bytes<1, 25> LastTable;
};

// What PLYCONVA writes for one record: the target record followed by a copy
// of the first 10 bytes of the source record just read, 18688 bytes in all.
struct DiskRecordA {
    PlayerRecordA Record;
    std::uint8_t SourceHead[10];
};

static_assert(sizeof(EntryA1) == 517 && alignof(EntryA1) == 1);
static_assert(offsetof(EntryA1, Value0) == 0);
static_assert(offsetof(EntryA1, Text2) == 2);
static_assert(offsetof(EntryA1, Byte63) == 63);
static_assert(offsetof(EntryA1, Byte64) == 64);
static_assert(offsetof(EntryA1, Value65) == 65);
static_assert(offsetof(EntryA1, Value69) == 69);
static_assert(offsetof(EntryA1, Value73) == 73);
static_assert(offsetof(EntryA1, Value77) == 77);
static_assert(offsetof(EntryA1, Value81) == 81);
static_assert(offsetof(EntryA1, Value85) == 85);
static_assert(offsetof(EntryA1, Bytes89) == 89);
static_assert(offsetof(EntryA1, Bytes92) == 92);
static_assert(offsetof(EntryA1, Bytes98) == 98);
static_assert(offsetof(EntryA1, Value116) == 116);
static_assert(offsetof(EntryA1, Value120) == 120);
static_assert(offsetof(EntryA1, Value124) == 124);
static_assert(offsetof(EntryA1, Items128) == 128);
static_assert(offsetof(EntryA1, Bytes428) == 428);
static_assert(offsetof(EntryA1, Bytes503) == 503);
static_assert(offsetof(EntryA1, Byte508) == 508);
static_assert(offsetof(EntryA1, Code509) == 509);
static_assert(offsetof(EntryA1, Byte510) == 510);
static_assert(offsetof(EntryA1, Value513) == 511);
static_assert(offsetof(EntryA1, Value515) == 515);

static_assert(sizeof(EntryA2) == 612 && alignof(EntryA2) == 1);
static_assert(offsetof(EntryA2, Texts0) == 0);
static_assert(offsetof(EntryA2, Value430) == 430);
static_assert(offsetof(EntryA2, Value432) == 432);
static_assert(offsetof(EntryA2, Value434) == 434);
static_assert(offsetof(EntryA2, Value438) == 438);
static_assert(offsetof(EntryA2, Bytes442) == 442);
static_assert(offsetof(EntryA2, Bytes457) == 457);
static_assert(offsetof(EntryA2, Code471) == 471);
static_assert(offsetof(EntryA2, Byte472) == 472);
static_assert(offsetof(EntryA2, Byte473) == 473);
static_assert(offsetof(EntryA2, Byte474) == 474);
static_assert(offsetof(EntryA2, Code475) == 475);
static_assert(offsetof(EntryA2, Code476) == 476);
static_assert(offsetof(EntryA2, Value477) == 477);
static_assert(offsetof(EntryA2, Value479) == 479);
static_assert(offsetof(EntryA2, Code481) == 481);
static_assert(offsetof(EntryA2, Bytes482) == 482);
static_assert(offsetof(EntryA2, Bytes493) == 493);
static_assert(offsetof(EntryA2, Bytes518) == 518);
static_assert(offsetof(EntryA2, Bytes543) == 543);
static_assert(offsetof(EntryA2, Bytes568) == 568);
static_assert(offsetof(EntryA2, Bytes576) == 576);
static_assert(offsetof(EntryA2, Bytes583) == 583);
static_assert(offsetof(EntryA2, Byte588) == 588);
static_assert(offsetof(EntryA2, Bytes589) == 589);

static_assert(sizeof(PlayerRecordA) == 18678 && alignof(PlayerRecordA) == 1);
static_assert(offsetof(PlayerRecordA, RecordIndex) == 0);
static_assert(offsetof(PlayerRecordA, Value2) == 2);
static_assert(offsetof(PlayerRecordA, Text6) == 6);
static_assert(offsetof(PlayerRecordA, Value19) == 19);
static_assert(offsetof(PlayerRecordA, Text21) == 21);
static_assert(offsetof(PlayerRecordA, Value82) == 82);
static_assert(offsetof(PlayerRecordA, Byte84) == 84);
static_assert(offsetof(PlayerRecordA, Byte85) == 85);
static_assert(offsetof(PlayerRecordA, Byte86) == 86);
static_assert(offsetof(PlayerRecordA, Byte87) == 87);
static_assert(offsetof(PlayerRecordA, Byte88) == 88);
static_assert(offsetof(PlayerRecordA, Byte89) == 89);
static_assert(offsetof(PlayerRecordA, Byte90) == 90);
static_assert(offsetof(PlayerRecordA, Byte91) == 91);
static_assert(offsetof(PlayerRecordA, Byte92) == 92);
static_assert(offsetof(PlayerRecordA, Byte93) == 93);
static_assert(offsetof(PlayerRecordA, Byte94) == 94);
static_assert(offsetof(PlayerRecordA, Byte95) == 95);
static_assert(offsetof(PlayerRecordA, Byte96) == 96);
static_assert(offsetof(PlayerRecordA, Byte97) == 97);
static_assert(offsetof(PlayerRecordA, Bytes98) == 98);
static_assert(offsetof(PlayerRecordA, Bytes103) == 103);
static_assert(offsetof(PlayerRecordA, Blocks108) == 108);
static_assert(offsetof(PlayerRecordA, FirstTable) == 183);
static_assert(offsetof(PlayerRecordA, SecondTable) == 2768);
static_assert(offsetof(PlayerRecordA, UntouchedArea) == 5828);
static_assert(offsetof(PlayerRecordA, LastTable) == 18653);

static_assert(sizeof(DiskRecordA) == SourceStoredSize && alignof(DiskRecordA) == 1);
static_assert(offsetof(DiskRecordA, Record) == 0);
static_assert(offsetof(DiskRecordA, SourceHead) == 18678);

}  // namespace records
