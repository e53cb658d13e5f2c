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
// Value513 two bytes forward, then the two codes from the second table. The
// head's Code509 lies in 0..13.
struct EntryB1 {
    FirstEntryHead Head;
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
    RecordTop Top;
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
static_assert(offsetof(EntryB1, Head) == 0);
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
static_assert(offsetof(PlayerRecordB, Top) == 0);
static_assert(offsetof(PlayerRecordB, FirstTable) == 183);
static_assert(offsetof(PlayerRecordB, SecondTable) == 2788);
static_assert(offsetof(PlayerRecordB, UntouchedArea) == 5838);
static_assert(offsetof(PlayerRecordB, LastTable) == 18664);

}  // namespace records
