/*
 * Answers two questions before a conversion writes: whether the player file already carries a
 * converted layout, and whether the disk has room for PLAYERS.BAK. Measuring is kept apart from
 * stopping: ConvertedLayout and MeasureBackupRoom return findings, the Line functions word them,
 * and the Stop functions end the run with that wording. ConvertedLayout needs CountRecords to have
 * run, because its reads are checked against the file noted there.
 */
#include "run/preflight.h"

#include <algorithm>

#include "dos/dos_files.h"
#include "host/host.h"
#include "dos/runtime.h"
#include "recfile/record_access.h"
#include "records/layout_signature.h"
#include "run/player_reads.h"
#include "run/run_state.h"
#include "run/stops.h"

namespace run {

// Reads records from the first on until the evidence is settled or the file ends, so a file can be
// ruled out without reading it all. An empty file, or one with a partial last record, gives the
// default result and is not read. Run.SourceBuffer is overwritten by each read.
ConvertedFile ConvertedLayout(std::int64_t size, std::uint8_t openMode) {
    if (size == 0 || size % DiskRecordSize != 0) return {};
    const std::int64_t count = size / DiskRecordSize;  // at most MaxRecordCount after the count
    records::LayoutEvidence evidence;
    for (std::int64_t n = 0; n < count && evidence.Open(); ++n) {
        platform::CheckStopSignal();
        ReadSourceRecord(static_cast<std::int16_t>(n), Run.SourceBuffer, openMode);
        evidence.Note(reinterpret_cast<const unsigned char*>(&Run.SourceBuffer), static_cast<std::int32_t>(n));
    }
    return {evidence.Layout(), evidence.MendedRecords(), evidence.FirstMended()};
}

platform::MessageText ConvertedLine(const ConvertedFile& file, std::int64_t records) {
    const char layout = file.Layout;
    const char* tool = layout == 'A' ? "plyconva" : "plyconvb";
    platform::MessageText line("PLAYERS.QZT is already in layout ");
    line.Append({&layout, 1}).Append(" (what ").Append(tool).Append(" writes): ");
    line.Append(records == 1 ? "its one record carries" : "each of its ");
    if (records != 1) line.AppendNumber(records).Append(" records carries");
    line.Append(" that layout's signature");
    // A file of one record needs no record number. With 5 records and 2 mended, the last branch
    // adds "2 of them" and the first one's number.
    if (file.Mended == 1 && records == 1) {
        line.Append(", mended in one field since");
    } else if (file.Mended == 1) {
        line.Append(", record ").AppendNumber(file.FirstMended).Append(" mended in one field since");
    } else if (file.Mended > 1) {
        line.Append(", ").AppendNumber(file.Mended).Append(" of them mended in one field since (the first is record ");
        line.AppendNumber(file.FirstMended).Append(")");
    }
    return line;
}

void AlreadyConvertedStop(const ConvertedFile& file, std::int64_t records) {
    platform::MessageText advice("Nothing was written and PLAYERS.QZT is unchanged. ");
    advice.Append(ConvertedAdvice);
    StopRun(AlreadyConvertedStatus, ConvertedLine(file, records).View(), advice.View());
}

// Known stays as BackupRoom sets it when the free space cannot be asked, so check it before
// relying on Needed and Free.
BackupRoom MeasureBackupRoom(std::int64_t playerSize) {
    BackupRoom room;
    std::uint64_t free = 0;
    if (!platform::Host().FreeBytes(".", free)) return room;
    platform::EntryAttributes backup{};
    const std::int64_t held = platform::FindEntry(BackupFileName, backup) == platform::IoOk ? backup.Info.Size : 0;
    room.Known = true;
    // Only whole records count, and the bytes an existing PLAYERS.BAK holds are taken off: a
    // player file of two and a half records beside a backup of one record needs one record more. A
    // larger backup gives 0, not a negative need.
    room.Needed = std::max<std::int64_t>(0, playerSize / DiskRecordSize * DiskRecordSize - held);
    // The host's count is unsigned; capping it keeps a huge value from turning negative in the
    // signed field.
    room.Free = static_cast<std::int64_t>(std::min<std::uint64_t>(free, INT64_MAX));
    return room;
}

platform::MessageText RoomLine(const BackupRoom& room) {
    platform::MessageText line("PLAYERS.BAK needs ");
    line.AppendNumber(room.Needed).Append(" bytes, ").AppendNumber(room.Free).Append(" are free");
    return line;
}

// Call only when Needed exceeds Free, as the difference is printed as the shortfall: 1000 needed
// and 400 free asks for 600 more.
void NoRoomStop(const BackupRoom& room) {
    platform::MessageText advice("Nothing was written and PLAYERS.QZT is unchanged. Free ");
    advice.AppendNumber(room.Needed - room.Free)
        .Append(" bytes more on its disk (a PLAYERS.BAK left there counts as room) and run again.");
    StopRun(recfile::FatalErrorStatus, RoomLine(room).View(), advice.View());
}

}  // namespace run
