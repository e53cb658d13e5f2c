// PLYCONVB: upgrades the player file in the current directory to layout B.
#include "convert_b/convert_b.h"
#include "run/conversion_run.h"

namespace {

// Layout B is the whole 18688-byte record written for each record.
records::PlayerRecordB TargetRecord{};
static_assert(sizeof TargetRecord == run::DiskRecordSize);

void ConvertRecord() { convert_b::ConvertPlayerRecord(run::SourceBuffer, TargetRecord); }

}  // namespace

int main(int argc, char** argv) {
    run::RunProgram({"plyconvb", &ConvertRecord, nullptr, &TargetRecord.Top.RecordIndex, &TargetRecord},
                    argc, argv);
}
