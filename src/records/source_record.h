#pragma once
// The player record as both tools find it in the player file before
// conversion. Every member is byte-sized (bytes, Le16/Le32, texts, tables of
// those), so the structs have alignment 1, no padding and the file's byte
// order on any host.
#include <cstddef>
#include <cstdint>

#include "layout/le_int.h"
#include "layout/table.h"
#include "layout/text.h"

namespace records {

// A 5-byte item of the first table's item list.
struct SmallItem {
    layout::Le16 ItemValue0;
    layout::Le16 ItemValue2;
    std::uint8_t ItemByte4;
};

// A 15-byte block, always taken as a whole.
struct Block15 {
    std::uint8_t Bytes[15];
};

// Offsets 0..510 of a first-table entry, the same fields in the source
// layout and in both target layouts.
struct FirstEntryHead {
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
    std::uint8_t Code509;  // signed 8-bit code
    std::uint8_t Byte510;
};

// One entry of the source's first table, 521 bytes.
struct SourceEntry1 {
    FirstEntryHead Head;
    std::uint8_t Unread511[2];  // read by neither tool
    layout::Le32 Value513;
    std::uint8_t Unread517[4];  // read by neither tool
};

// One entry of the source's second table, 612 bytes.
struct SourceEntry2 {
    layout::Table<layout::Text<85>, 1, 5> Texts0;
    layout::Le16 Value430;
    layout::Le16 Value432;
    layout::Le32 Value434;
    layout::Le32 Value438;
    layout::Bytes<7, 21> Bytes442;
    layout::Bytes<0, 13> Bytes457;
    std::uint8_t Code471;  // signed 8-bit code, valid 0..3
    std::uint8_t Byte472;
    std::uint8_t Byte473;
    std::uint8_t Byte474;
    std::uint8_t Code475;  // signed 8-bit code
    std::uint8_t Code476;  // signed 8-bit code
    layout::Le16 Value477;
    layout::Le16 Value479;
    std::uint8_t Code481;  // signed 8-bit code, valid 0..3
    std::uint8_t Unread482[130];  // read by neither tool
};

// Offsets 0..182 of a record, the same fields in the source layout and in
// both target layouts: everything before the first table.
struct RecordTop {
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
    layout::Bytes<1, 5> Bytes103;  // read by neither tool in the source layout; zero in both targets
    layout::Table<Block15, 1, 5> Blocks108;
};

// Bytes of one record as stored in the file, in every layout; the source
// type below is longer.
inline constexpr std::size_t StoredRecordSize = 18688;

// The whole source record. As a type it is 18698 bytes: LastTable runs past
// the stored bytes, and its elements 16..25 are never filled from the file.
struct SourcePlayerRecord {
    RecordTop Top;
    layout::Table<SourceEntry1, 1, 5> FirstTable;
    layout::Table<SourceEntry2, 1, 5> SecondTable;
    std::uint8_t UntouchedArea[12825];  // read by neither tool
    layout::Bytes<1, 25> LastTable;
};

static_assert(sizeof(SmallItem) == 5 && alignof(SmallItem) == 1);
static_assert(offsetof(SmallItem, ItemValue0) == 0);
static_assert(offsetof(SmallItem, ItemValue2) == 2);
static_assert(offsetof(SmallItem, ItemByte4) == 4);

static_assert(sizeof(Block15) == 15 && alignof(Block15) == 1);

static_assert(sizeof(FirstEntryHead) == 511 && alignof(FirstEntryHead) == 1);
static_assert(offsetof(FirstEntryHead, Value0) == 0);
static_assert(offsetof(FirstEntryHead, Text2) == 2);
static_assert(offsetof(FirstEntryHead, Byte63) == 63);
static_assert(offsetof(FirstEntryHead, Byte64) == 64);
static_assert(offsetof(FirstEntryHead, Value65) == 65);
static_assert(offsetof(FirstEntryHead, Value69) == 69);
static_assert(offsetof(FirstEntryHead, Value73) == 73);
static_assert(offsetof(FirstEntryHead, Value77) == 77);
static_assert(offsetof(FirstEntryHead, Value81) == 81);
static_assert(offsetof(FirstEntryHead, Value85) == 85);
static_assert(offsetof(FirstEntryHead, Bytes89) == 89);
static_assert(offsetof(FirstEntryHead, Bytes92) == 92);
static_assert(offsetof(FirstEntryHead, Bytes98) == 98);
static_assert(offsetof(FirstEntryHead, Value116) == 116);
static_assert(offsetof(FirstEntryHead, Value120) == 120);
static_assert(offsetof(FirstEntryHead, Value124) == 124);
static_assert(offsetof(FirstEntryHead, Items128) == 128);
static_assert(offsetof(FirstEntryHead, Bytes428) == 428);
static_assert(offsetof(FirstEntryHead, Bytes503) == 503);
static_assert(offsetof(FirstEntryHead, Byte508) == 508);
static_assert(offsetof(FirstEntryHead, Code509) == 509);
static_assert(offsetof(FirstEntryHead, Byte510) == 510);

static_assert(sizeof(SourceEntry1) == 521 && alignof(SourceEntry1) == 1);
static_assert(offsetof(SourceEntry1, Head) == 0);
static_assert(offsetof(SourceEntry1, Unread511) == 511);
static_assert(offsetof(SourceEntry1, Value513) == 513);
static_assert(offsetof(SourceEntry1, Unread517) == 517);

static_assert(sizeof(SourceEntry2) == 612 && alignof(SourceEntry2) == 1);
static_assert(offsetof(SourceEntry2, Texts0) == 0);
static_assert(offsetof(SourceEntry2, Value430) == 430);
static_assert(offsetof(SourceEntry2, Value432) == 432);
static_assert(offsetof(SourceEntry2, Value434) == 434);
static_assert(offsetof(SourceEntry2, Value438) == 438);
static_assert(offsetof(SourceEntry2, Bytes442) == 442);
static_assert(offsetof(SourceEntry2, Bytes457) == 457);
static_assert(offsetof(SourceEntry2, Code471) == 471);
static_assert(offsetof(SourceEntry2, Byte472) == 472);
static_assert(offsetof(SourceEntry2, Byte473) == 473);
static_assert(offsetof(SourceEntry2, Byte474) == 474);
static_assert(offsetof(SourceEntry2, Code475) == 475);
static_assert(offsetof(SourceEntry2, Code476) == 476);
static_assert(offsetof(SourceEntry2, Value477) == 477);
static_assert(offsetof(SourceEntry2, Value479) == 479);
static_assert(offsetof(SourceEntry2, Code481) == 481);
static_assert(offsetof(SourceEntry2, Unread482) == 482);

static_assert(sizeof(RecordTop) == 183 && alignof(RecordTop) == 1);
static_assert(offsetof(RecordTop, RecordIndex) == 0);
static_assert(offsetof(RecordTop, Value2) == 2);
static_assert(offsetof(RecordTop, Text6) == 6);
static_assert(offsetof(RecordTop, Value19) == 19);
static_assert(offsetof(RecordTop, Text21) == 21);
static_assert(offsetof(RecordTop, Value82) == 82);
static_assert(offsetof(RecordTop, Byte84) == 84);
static_assert(offsetof(RecordTop, Byte85) == 85);
static_assert(offsetof(RecordTop, Byte86) == 86);
static_assert(offsetof(RecordTop, Byte87) == 87);
static_assert(offsetof(RecordTop, Byte88) == 88);
static_assert(offsetof(RecordTop, Byte89) == 89);
static_assert(offsetof(RecordTop, Byte90) == 90);
static_assert(offsetof(RecordTop, Byte91) == 91);
static_assert(offsetof(RecordTop, Byte92) == 92);
static_assert(offsetof(RecordTop, Byte93) == 93);
static_assert(offsetof(RecordTop, Byte94) == 94);
static_assert(offsetof(RecordTop, Byte95) == 95);
static_assert(offsetof(RecordTop, Byte96) == 96);
static_assert(offsetof(RecordTop, Byte97) == 97);
static_assert(offsetof(RecordTop, Bytes98) == 98);
static_assert(offsetof(RecordTop, Bytes103) == 103);
static_assert(offsetof(RecordTop, Blocks108) == 108);

static_assert(sizeof(SourcePlayerRecord) == 18698 && alignof(SourcePlayerRecord) == 1);
static_assert(offsetof(SourcePlayerRecord, Top) == 0);
static_assert(offsetof(SourcePlayerRecord, FirstTable) == 183);
static_assert(offsetof(SourcePlayerRecord, SecondTable) == 2788);
static_assert(offsetof(SourcePlayerRecord, UntouchedArea) == 5848);
static_assert(offsetof(SourcePlayerRecord, LastTable) == 18673);
static_assert(StoredRecordSize == offsetof(SourcePlayerRecord, LastTable) + 15);

}  // namespace records
