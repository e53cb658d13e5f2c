// PLYCONVA: upgrades the player file in the current directory to layout A.
#include <cstring>

#include "convert_a/convert_a.h"
#include "run/conversion_run.h"

namespace {

// What PLYCONVA writes for each record: layout A followed by the first 10
// bytes of the source record just read. TargetRecord is its first part.
records::DiskRecordA DiskRecord{};
records::PlayerRecordA& TargetRecord = DiskRecord.Record;

run::DiskImage ConvertRecord(const records::SourcePlayerRecord& source, std::int16_t index) {
    convert_a::ConvertPlayerRecord(source, TargetRecord);
    std::memcpy(DiskRecord.SourceHead, &source, sizeof DiskRecord.SourceHead);
    return run::StampedImage(DiskRecord, TargetRecord.Top.RecordIndex, index);
}

}  // namespace

int main(int argc, char** argv) { run::RunProgram({"plyconva", &ConvertRecord}, argc, argv); }
