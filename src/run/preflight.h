#pragma once
// What a conversion looks at after the count and before it writes
// anything: whether the player file is in a converted layout already, and
// whether there is room for PLAYERS.BAK. The dry run asks the same and
// predicts the same stops.
#include <cstdint>

#include "platform/bounded_text.h"

namespace run {

// The converted layout, 'A' or 'B', that the player file of size bytes is
// in, or 0 (records::LayoutEvidence says when a file is). Reads records, in
// the open mode, only when record 0 carries a signature, and then only as
// long as a layout still fits; a file that is not a whole number of records
// is in neither.
[[nodiscard]] char ConvertedLayout(std::int64_t size, std::uint8_t openMode);

// "PLAYERS.QZT is already in layout B (what plyconvb writes): each of its
// 50 records carries that layout's signature".
[[nodiscard]] platform::MessageText ConvertedLine(char layout, std::int64_t records);

// Stops the conversion with 65, nothing written: that line, and the advice.
[[noreturn]] void AlreadyConvertedStop(char layout, std::int64_t records);

// The room PLAYERS.BAK needs, measured before its first record is written.
struct BackupRoom {
    bool Known = false;       // the host told the free bytes
    std::int64_t Needed = 0;  // bytes beyond what a leftover PLAYERS.BAK holds already
    std::int64_t Free = 0;    // free to this user (for root, with the blocks kept for root)
    [[nodiscard]] bool Enough() const { return !Known || Needed <= Free; }
};

// The room for the whole records of a player file of size bytes, an
// existing PLAYERS.BAK counted.
[[nodiscard]] BackupRoom MeasureBackupRoom(std::int64_t playerSize);

// "PLAYERS.BAK needs N bytes, M are free".
[[nodiscard]] platform::MessageText RoomLine(const BackupRoom& room);

// Stops the conversion with 1, nothing written: that line, and the advice.
[[noreturn]] void NoRoomStop(const BackupRoom& room);

// What is said when the room is unknown: "could not be checked (...)".
inline constexpr char UnknownRoomText[] =
    "could not be checked (the file system tells no free space); if the disk fills, the run stops as on any write error";

}  // namespace run
