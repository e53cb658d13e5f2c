// PLYCONVB: upgrades the player file in the current directory to layout B.
#include "convert_b/disk_image_b.h"
#include "platform/host.h"
#include "run/conversion_run.h"

namespace {

// Layout B is the whole 18688-byte record written for each record.
records::PlayerRecordB TargetRecord{};

run::DiskImage ConvertRecord(const records::SourcePlayerRecord& source, std::int16_t index) {
    return convert_b::ConvertToDiskImage(source, TargetRecord, index);
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    run::RunProgram({"plyconvb", &ConvertRecord}, argc, argv);
}
