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
// unread bytes, Value513 moved two bytes forward and a new Value515. The
// head's Code509 is in this layout's numbering, 0..13.
struct EntryA1 {
    FirstEntryHead Head;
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
    RecordTop Top;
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
static_assert(offsetof(EntryA1, Head) == 0);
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
static_assert(offsetof(PlayerRecordA, Top) == 0);
static_assert(offsetof(PlayerRecordA, FirstTable) == 183);
static_assert(offsetof(PlayerRecordA, SecondTable) == 2768);
static_assert(offsetof(PlayerRecordA, UntouchedArea) == 5828);
static_assert(offsetof(PlayerRecordA, LastTable) == 18653);

static_assert(sizeof(DiskRecordA) == StoredRecordSize && alignof(DiskRecordA) == 1);
static_assert(offsetof(DiskRecordA, Record) == 0);
static_assert(offsetof(DiskRecordA, SourceHead) == 18678);

}  // namespace records
