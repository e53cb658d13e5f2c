#include "convert_b/tool_b.h"

#include "convert_b/disk_image_b.h"

namespace convert_b {

namespace {

// Layout B is the whole 18688-byte record written for each record.
records::PlayerRecordB TargetRecord{};

run::DiskImage ConvertRecord(const records::SourcePlayerRecord& source, std::int16_t index) {
    return ConvertToDiskImage(source, TargetRecord, index);
}

void ClearTarget() { TargetRecord = records::PlayerRecordB{}; }

}  // namespace

const run::ConversionTool ToolB{"plyconvb", &ConvertRecord, &ClearTarget};

}  // namespace convert_b
