#include "memory_run.h"

#include <cstring>

#include "convert_a/convert_a.h"
#include "convert_b/convert_b.h"
#include "platform/runtime.h"
#include "platform/bounded_text.h"

namespace memory_run {

namespace {

// The place prefix of a range error during record `number`.
void SetRecordContext(std::int16_t number) {
    platform::MessageText context("record ");
    context.AppendNumber(number);
    platform::SetErrorContext(context.View());
}

void StampRecordIndex(layout::Le16& index, std::int16_t number) {
    index.Set(static_cast<std::uint16_t>(platform::CheckRange(number, 0, 65535, "RecordIndex")));
}

}  // namespace

const records::DiskRecordA& RunA::Write(const records::SourcePlayerRecord& source, std::int16_t number) {
    SetRecordContext(number);
    convert_a::ConvertPlayerRecord(source, disk_.Record);
    StampRecordIndex(disk_.Record.Top.RecordIndex, number);
    std::memcpy(disk_.SourceHead, &source, sizeof disk_.SourceHead);
    platform::SetErrorContext("");
    return disk_;
}

const records::PlayerRecordB& RunB::Write(const records::SourcePlayerRecord& source, std::int16_t number) {
    SetRecordContext(number);
    convert_b::ConvertPlayerRecord(source, record_);
    StampRecordIndex(record_.Top.RecordIndex, number);
    platform::SetErrorContext("");
    return record_;
}

}  // namespace memory_run
