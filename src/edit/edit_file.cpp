/*
 * Looks at, opens, sums and writes the file being edited, as a row of records of StoredRecordSize
 * bytes each. What LookAtFile returns is handed to OpenFile, which compares it with the file it
 * really opened. SumFile can take the checksum as if a record already held other bytes, without
 * writing them; WriteRecord does the writing, and StoppedEdit ends a run that failed after that
 * point.
 */
#include "edit/edit_file.h"

#include "edit/edit_lines.h"
#include "manual/exit_status.h"
#include "records/record_fields.h"

namespace edit {

using platform::FileInfo;
using platform::HostSystem;
using records::StoredRecordSize;

FileInfo LookAtFile(const std::string& name, bool missingIsStale) {
    HostSystem& host = platform::Host();
    FileInfo info;
    if (!host.LookUp(name.c_str(), info)) {
        // With missingIsStale, a failed lookup of whatever cause returns without a message, and
        // the caller has to recognise it.
        if (missingIsStale) return info;
        Stop(manual::FailedStatus, "cannot open " + name + " (" + DosCode(host.LastError()) + ")");
    }
    if (info.Kind != platform::FileKind::Regular) {
        Stop(manual::EditUnsafeStatus, name + " is " + std::string(platform::KindName(info.Kind)) +
                                   ", not a regular file; nothing was touched");
    }
    if (info.Links > 1) {
        Stop(manual::EditUnsafeStatus, name + " has " + std::to_string(info.Links) +
                                   " hard links: an edit would change every name of it; nothing was touched");
    }
    return info;
}

platform::HostFile OpenFile(const std::string& name, const FileInfo& looked, FileInfo& opened) {
    HostSystem& host = platform::Host();
    platform::OpenRequest request;
    request.Write = true;
    const platform::HostFile file = host.OpenFile(name.c_str(), request, opened);
    if (file == platform::NoFile) Stop(manual::FailedStatus, "cannot open " + name + " (" + DosCode(host.LastError()) + ")");
    // The comparison uses what the open itself reported, so a name switched to another file
    // between the look and the open is caught here.
    if (!platform::SameFile(opened, looked) || opened.Kind != platform::FileKind::Regular) {
        Stop(manual::EditUnsafeStatus, name + " was replaced while it was opened; nothing was touched");
    }
    return file;
}

Summed SumFile(platform::HostFile file, std::int64_t size, std::int64_t n, const std::uint8_t* bytes, checksum::Digest& digest) {
    // Integer division drops a partial record at the end: if records were 100 bytes, a size of
    // 1050 would give 1000, and the last 50 bytes would not be summed.
    const std::int64_t whole = size / static_cast<std::int64_t>(StoredRecordSize) * static_cast<std::int64_t>(StoredRecordSize);
    const checksum::Patch record{n * static_cast<std::int64_t>(StoredRecordSize), bytes, StoredRecordSize};
    switch (checksum::SumOpenFile(file, whole, StoredRecordSize, nullptr, record, digest)) {
    case checksum::FileSum::Whole: return Summed::Whole;
    case checksum::FileSum::Shorter: return Summed::Shorter;
    case checksum::FileSum::Failed: break;
    }
    return Summed::Failed;
}

std::int64_t At(std::int64_t record) { return record * static_cast<std::int64_t>(StoredRecordSize); }

bool WriteRecord(platform::HostFile file, std::int64_t record, const std::uint8_t* bytes) {
    HostSystem& host = platform::Host();
    // A short write counts as a failure, and the flush is tried only after a full one.
    return host.WriteAt(file, bytes, StoredRecordSize, At(record)) == static_cast<long long>(StoredRecordSize) &&
           host.FlushFile(file);
}

[[noreturn]] void StoppedEdit(const std::string& name, const std::string& what) {
    // The host's error is fetched before anything is written. Call this straight after the step
    // that failed, or another call's error may be shown.
    Err(what + " (" + DosCode(platform::Host().LastError()) + ")");
    Err("the edit did not finish; run plyedit --undo " + name + " to put back the record as it was");
    End(manual::FailedStatus);
}

}  // namespace edit
