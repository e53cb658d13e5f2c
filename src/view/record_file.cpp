#include "view/record_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/utf8_names.h"
#include "text/quoting.h"

namespace view {

RecordFile::~RecordFile() {
    if (in_ != nullptr) std::fclose(in_);
}

bool RecordFile::Open(const std::string& path) {
    path_ = path;
    std::error_code error;
    const std::filesystem::path name = platform::Utf8Path(path);
    const auto kind = std::filesystem::status(name, error).type();
    if (error) {
        error_ = "cannot open " + text::Shown(path) + ": " + error.message();
        return false;
    }
    in_ = kind == std::filesystem::file_type::regular ? platform::OpenUtf8File(path.c_str(), "rb") : nullptr;
    const auto bytes = in_ != nullptr ? std::filesystem::file_size(name, error) : 0;
    if (in_ == nullptr || error) {
        error_ = text::Shown(path) + " is not a readable player file";
        return false;
    }
    size_ = static_cast<std::uint64_t>(bytes);
    return true;
}

bool RecordFile::Read(std::uint64_t n, std::uint8_t (&buffer)[records::StoredRecordSize]) {
    // Records up to the largest player file lie within a long's reach on every host.
    if (n != next_ && std::fseek(in_, static_cast<long>(n * records::StoredRecordSize), SEEK_SET) != 0) {
        error_ = "cannot read record " + std::to_string(n) + " of " + text::Shown(path_) + ": " + std::strerror(errno);
        return false;
    }
    next_ = n + 1;
    if (std::fread(buffer, 1, sizeof buffer, in_) != sizeof buffer) {
        next_ = UINT64_MAX;
        error_ = "cannot read record " + std::to_string(n) + " of " + text::Shown(path_) + ": " +
                 (std::ferror(in_) != 0 ? std::strerror(errno) : "the file ended early");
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
    for (std::uint64_t n = 0; n < file.Records() && evidence.Open(); ++n) {
        if (!file.Read(n, image)) return false;
        evidence.Note(image, static_cast<std::int32_t>(n));
    }
    return true;
}

}  // namespace view
