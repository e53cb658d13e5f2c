#pragma once
// A player file opened for reading only, through the host, record by
// record, for the viewer and the comparison. Errors are reported on
// standard error by the caller from the text that Open leaves.
#include <cstdint>
#include <string>

#include "host/host.h"
#include "records/layout_signature.h"
#include "records/record_fields.h"

namespace view {

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // Opens a regular file, or the one a symbolic link leads to; false with
    // the reason in Error().
    bool Open(const std::string& path);
    // Reads record n into the buffer; false with the reason in Error().
    bool Read(std::uint64_t n, std::uint8_t (&buffer)[records::StoredRecordSize]);

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::uint64_t Size() const { return size_; }
    [[nodiscard]] std::uint64_t Records() const { return size_ / records::StoredRecordSize; }
    [[nodiscard]] std::uint64_t PartialBytes() const { return size_ % records::StoredRecordSize; }
    [[nodiscard]] const std::string& Error() const { return error_; }
    // "FILE is N bytes, not a whole number of 18688-byte records; the last M
    // bytes are not shown" for a file with a partial record.
    [[nodiscard]] std::string PartialNote(const char* what) const;

private:
    platform::HostFile file_ = platform::NoFile;
    std::string path_;
    std::uint64_t size_ = 0;
    std::string error_;
};

// Notes the file's whole records into evidence as the conversion tools read
// them, from record 0 while a layout still fits; false with the reason in
// the file's Error() when a record cannot be read.
bool NoteLayout(RecordFile& file, records::LayoutEvidence& evidence);

}  // namespace view
