#pragma once
// The conversion: every record read, converted and written into the backup
// file, the backup file finished and made durable, and the swap.
#include "platform/file_info.h"
#include "run/options.h"
#include "run/run_names.h"
#include "run/swap_player_files.h"

namespace run {

// Where the conversion has got to, for what the program says at its end.
struct ConversionState {
    bool InLoop = false;        // converting records
    bool BackupKnown = false;   // PLAYERS.BAK was opened; from then on it must stay that file
    bool SwapStarted = false;   // the interpreter's runs have begun
    platform::FileInfo BackupSeen;  // PLAYERS.BAK as its first open found it
    SwapFiles Held;             // the files held from the last look before the delete to the end
};
extern ConversionState Conversion;

// Makes sure the backup file exists, and writes image as record index.
void WriteBackupRecord(std::int16_t index, DiskImage image);

// The main sequence: the count, every record, the finished backup file, the
// swap, "All Done!", and the end.
[[noreturn]] void Convert(const ConversionTool& tool, const RunOptions& options);

// Puts the conversion's state back to zero, as a fresh program holds it.
void ResetConversion();

}  // namespace run
