#include "convert_a/tool_a.h"

#include "convert_a/disk_image_a.h"

namespace convert_a {

namespace {

// What PLYCONVA writes for each record: layout A followed by the first 10
// bytes of the source record just read. TargetRecord is its first part,
// DiskRecord.Record.
records::DiskRecordA DiskRecord{};

run::DiskImage ConvertRecord(const records::SourcePlayerRecord& source, std::int16_t index) {
    return ConvertToDiskImage(source, DiskRecord, index);
}

void ClearTarget() { DiskRecord = records::DiskRecordA{}; }

}  // namespace

const run::ConversionTool ToolA{"plyconva", &ConvertRecord, &ClearTarget};

}  // namespace convert_a
