/*
 * Opens a player file through the host and reads it in fixed-size records by position. Open must
 * succeed first, since it sets the handle and the size that the record count comes from. A failed
 * Open or Read leaves its reason in error_, and NoteLayout builds on Read.
 */
#include "view/record_file.h"

#include "text/quoting.h"
#include "view/view_output.h"

namespace view {

RecordFile::~RecordFile() {
    if (file_ != platform::NoFile) (void)platform::Host().CloseFile(file_);
}

bool RecordFile::Open(const std::string& path) {
    path_ = path;
    platform::HostSystem& host = platform::Host();
    platform::FileInfo info;
    if (!host.LookUpTarget(path.c_str(), info)) {
        error_ = "cannot open " + text::Shown(path) + ": " + Reason(host.LastError());
        return false;
    }
    platform::OpenRequest request;
    request.FollowLinks = true;
    platform::FileInfo opened;
    if (info.Kind == platform::FileKind::Regular) file_ = host.OpenFile(path.c_str(), request, opened);
    // The kind is tested again on what was opened, because the path can come to name something
    // else after the lookup.
    if (file_ == platform::NoFile || opened.Kind != platform::FileKind::Regular) {
        error_ = text::Shown(path) + " is not a readable player file";
        return false;
    }
    size_ = static_cast<std::uint64_t>(opened.Size);
    return true;
}

bool RecordFile::Read(std::uint64_t n, std::uint8_t (&buffer)[records::StoredRecordSize]) {
    platform::HostSystem& host = platform::Host();
    const auto at = static_cast<std::int64_t>(n * records::StoredRecordSize);
    long long got = 0;
    // A read may return fewer bytes than asked, so the loop goes on from done: 10000 bytes first
    // leaves 8688 to fetch. Zero means the file's end.
    for (std::size_t done = 0; done < sizeof buffer; done += static_cast<std::size_t>(got)) {
        got = host.ReadAt(file_, buffer + done, sizeof buffer - done, at + static_cast<std::int64_t>(done));
        if (got > 0) continue;
        error_ = "cannot read record " + std::to_string(n) + " of " + text::Shown(path_) + ": " +
                 (got < 0 ? Reason(host.LastError()) : "the file ended early");
        return false;
    }
    return true;
}

std::string RecordFile::PartialNote(const char* what) const {
    return text::Shown(path_) + " is " + std::to_string(size_) + " bytes, not a whole number of " +
           std::to_string(records::StoredRecordSize) + "-byte records; the last " + std::to_string(PartialBytes()) +
           " bytes are not " + what;
}

bool NoteLayout(RecordFile& file, records::LayoutEvidence& evidence) {
    static std::uint8_t image[records::StoredRecordSize];
    // A file without a whole record adds no evidence and still returns true.
    for (std::uint64_t n = 0; n < file.Records() && evidence.Open(); ++n) {
        if (!file.Read(n, image)) return false;
        evidence.Note(image, static_cast<std::int32_t>(n));
    }
    return true;
}

}  // namespace view
