// PLYCONVB: upgrades the player file in the current directory to layout B.
#include "convert_b/convert_b.h"
#include "run/conversion_run.h"

namespace {

// Layout B is the whole 18688-byte record written for each record.
records::PlayerRecordB TargetRecord{};

run::DiskImage ConvertRecord(const records::SourcePlayerRecord& source, std::int16_t index) {
    convert_b::ConvertPlayerRecord(source, TargetRecord);
    return run::StampedImage(TargetRecord, TargetRecord.Top.RecordIndex, index);
}

}  // namespace

int main(int argc, char** argv) { run::RunProgram({"plyconvb", &ConvertRecord}, argc, argv); }
