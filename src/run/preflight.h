#pragma once
// What a conversion looks at after the count and before it writes
// anything: whether the player file is in a converted layout already, and
// whether there is room for PLAYERS.BAK. The dry run asks the same and
// predicts the same stops.
#include <cstdint>
#include <string_view>

#include "host/bounded_text.h"

namespace run {

// The converted layout the player file is in, and its records mended since.
struct ConvertedFile {
    char Layout = 0;              // 'A', 'B', or 0: not converted
    std::int64_t Mended = 0;      // records that carry the layout mended in one field
    std::int32_t FirstMended = -1;
};

// The converted layout that the player file of size bytes is in
// (records::LayoutEvidence says when a file is). Reads records, in the open
// mode, only when record 0 carries a signature, and then only as long as a
// layout still fits; a file that is not a whole number of records is in
// neither.
[[nodiscard]] ConvertedFile ConvertedLayout(std::int64_t size, std::uint8_t openMode);

// "PLAYERS.QZT is already in layout B (what plyconvb writes): each of its
// 50 records carries that layout's signature", and for records mended since
// ", record 3 mended in one field since".
[[nodiscard]] platform::MessageText ConvertedLine(const ConvertedFile& file, std::int64_t records);

// What to do about a converted file: nothing, and the way back to the
// source layout, which --force is not.
inline constexpr std::string_view ConvertedAdvice =
    "It needs no conversion. To go back to the source layout use PLAYERS.OLD or your backup, never --force: that "
    "converts the converted bytes as if they were source records, mangling them.";

// Stops the conversion with 65, nothing written: that line, and the advice.
[[noreturn]] void AlreadyConvertedStop(const ConvertedFile& file, std::int64_t records);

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
