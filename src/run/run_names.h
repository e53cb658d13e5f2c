#pragma once
// The names every part of the run shares: the two files, the record size,
// the exit statuses the run ends with, and what a tool brings to the run.
#include <cstdint>
#include <span>

#include "layout/le_int.h"
#include "manual/exit_status.h"
#include "host/bounded_text.h"
#include "dos/runtime.h"
#include "records/record_fields.h"
#include "records/source_record.h"

namespace run {

inline constexpr char PlayerFileName[] = "PLAYERS.QZT";
inline constexpr char BackupFileName[] = "PLAYERS.BAK";
// Record size of every read and every write, in both files, as the record
// file operations take it.
inline constexpr auto DiskRecordSize = static_cast<std::uint16_t>(records::StoredRecordSize);
// The most records RecordNumber can number (0..32767).
using records::MaxRecordCount;

// The statuses the run ends with, from the one table of them.
using manual::AlreadyConvertedStatus;  // PLAYERS.QZT looks converted already
using manual::DirectoryBusyStatus;     // another conversion holds the directory's lock
using manual::FileChangedStatus;       // PLAYERS.QZT or PLAYERS.BAK changed, was replaced or went missing
using manual::NotDurableStatus;        // swapped, but the directory sync after the rename failed
using manual::NotRecordedConversionStatus;  // --finish-swap: PLAYERS.BAK is not the recorded conversion
using manual::OriginalCopyStatus;      // PLAYERS.OLD exists already or cannot be made
using manual::SwapFailedStatus;        // the swap did not replace the player file
using manual::UnsafeFileStatus;        // an unsafe or ambiguous player or backup file
using manual::UsageStatus;             // a command line the tool does not take

// Names the record in range-error places ("record 3").
inline void SetRecordContext(std::int16_t index) {
    platform::MessageText context("record ");
    context.AppendNumber(index);
    platform::SetErrorContext(context.View());
}

// The DiskRecordSize bytes written for one record.
using DiskImage = std::span<const std::uint8_t, DiskRecordSize>;

// What a tool brings to the run: its name, its conversion and the reset of
// its target record.
struct ConversionTool {
    const char* Name;  // "plyconva"
    // Converts source into the tool's target record and answers the disk
    // image of record index: the target with index in its first field,
    // RecordIndex, completed to DiskRecordSize bytes where it is shorter.
    // The target is never cleared: bytes the conversion does not write keep
    // what they held for the record before.
    DiskImage (*ConvertRecord)(const records::SourcePlayerRecord& source, std::int16_t index);
    // Sets the target record back to zero, as a fresh program holds it.
    void (*ClearTarget)();
};

// A tool's disk image: disk, DiskRecordSize bytes, whose first field
// recordIndex takes the record number, whatever the conversion put there.
template <class Image>
[[nodiscard]] DiskImage StampedImage(Image& disk, layout::Le16& recordIndex, std::int16_t index) {
    static_assert(sizeof(Image) == DiskRecordSize);
    recordIndex.Set(static_cast<std::uint16_t>(platform::CheckRange(index, 0, 65535, "RecordIndex")));
    return DiskImage(reinterpret_cast<const std::uint8_t*>(&disk), DiskRecordSize);
}

}  // namespace run
