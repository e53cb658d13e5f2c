// PLYCONVA: upgrades the player file in the current directory to layout A.
#include <cstring>

#include "convert_a/convert_a.h"
#include "run/conversion_run.h"

namespace {

// What PLYCONVA writes for each record: layout A followed by the first 10
// bytes of the source record just read. TargetRecord is its first part.
records::DiskRecordA DiskRecord{};
records::PlayerRecordA& TargetRecord = DiskRecord.Record;
static_assert(sizeof DiskRecord == run::DiskRecordSize);

void ConvertRecord() { convert_a::ConvertPlayerRecord(run::SourceBuffer, TargetRecord); }

void ComposeDiskRecord() {
    std::memcpy(DiskRecord.SourceHead, &run::SourceBuffer, sizeof DiskRecord.SourceHead);
}

}  // namespace

int main(int argc, char** argv) {
    run::RunProgram({"plyconva", &ConvertRecord, &ComposeDiskRecord,
                     &TargetRecord.Top.RecordIndex, &DiskRecord},
                    argc, argv);
}
