// PLYCONVA: upgrades the player file in the current directory to layout A.
#include "convert_a/disk_image_a.h"
#include "platform/host.h"
#include "run/conversion_run.h"

namespace {

// What PLYCONVA writes for each record: layout A followed by the first 10
// bytes of the source record just read. TargetRecord is its first part,
// DiskRecord.Record.
records::DiskRecordA DiskRecord{};

run::DiskImage ConvertRecord(const records::SourcePlayerRecord& source, std::int16_t index) {
    return convert_a::ConvertToDiskImage(source, DiskRecord, index);
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    run::RunProgram({"plyconva", &ConvertRecord}, argc, argv);
}
