#pragma once
// The run's program-wide state, in one struct: zero at program start, and
// put back to that by one reset, which the program makes as it starts and
// a test makes for every run it makes in one process. State that lives
// longer than one step of the run goes here, not into a global of its own.
#include <cstdint>

#include "checksum/checksum.h"
#include "finished/finished_record.h"
#include "host/bounded_text.h"
#include "dos/dos_files.h"
#include "host/file_info.h"
#include "host/host.h"
#include "dos/runtime.h"
#include "records/source_record.h"
#include "run/options.h"
#include "run/run_names.h"

namespace run {

// Read-only descriptors of the two files, held from the last look before
// the delete until the files are judged after the rename: while they are
// open, no new file can take either one's identity. Where a held file
// would keep its deleted name in place, only the backup file is held.
//
// On a file system that will not delete or rename an open file (an SMB
// share), both are let go just before the interpreter runs, and the files
// are judged afterwards by their contents, owner, mode and links. What is
// lost there: a converted file that another user unlinks during the swap
// cannot be saved from the descriptor, and the original's identity could
// pass to a file made after the delete (its contents are checked instead).
struct SwapFiles {
    platform::HostFile Player = platform::NoFile;
    platform::HostFile Backup = platform::NoFile;
    platform::FileInfo PlayerInfo;  // what each was when it was taken
    platform::FileInfo BackupInfo;
    // Set by PrepareSwap: what the two files hold, the traits of their
    // file system, and whether the descriptors were let go (for the
    // interpreter, or before judging where numbers may change).
    finished::FileMark Original;
    finished::FileMark Converted;
    platform::FileSystemTraits Traits;
    bool Released = false;
};

// Where the conversion has got to.
struct ConversionState {
    bool InLoop = false;        // converting records
    bool BackupKnown = false;   // PLAYERS.BAK was opened; from then on it must stay that file
    bool SwapStarted = false;   // the interpreter's runs have begun
    platform::FileInfo BackupSeen;  // PLAYERS.BAK as its first open found it
    SwapFiles Held;             // the files held from the last look before the delete to the end
    // The records read and the records written, summed as they pass.
    checksum::RunningChecksum OriginalSum;
    checksum::RunningChecksum ConvertedSum;
};

// What a file is, measured against a standing finished-conversion record.
// A file with the recorded bytes (PLAYERS.QZT with either's, PLAYERS.BAK
// with the conversion's) is the run's own only as a regular file of the
// recorded owner, writable by no one beyond what the original's recorded
// mode allowed, and, for the conversion, with one name; else it is a Copy.
enum class FileState { Absent, Original, Converted, Copy, Other };

// A finished-conversion record left standing by an earlier run, and the
// files judged against it.
struct Standing {
    bool Stands = false;  // a trusted record of this tool stands
    bool Torn = false;    // a record was left unfinished by a stop while it was written
    finished::FinishedRecord Record;
    FileState Player = FileState::Absent;
    FileState Backup = FileState::Absent;
    // What the bytes alone say (Original, Converted or Other), and for a
    // Copy why it is not the run's file ("belongs to user 7, not to user 5").
    FileState PlayerBytes = FileState::Absent;
    FileState BackupBytes = FileState::Absent;
    platform::MessageText PlayerDoubt;
    platform::MessageText BackupDoubt;
    // Descriptors of the files judged, held open for a swap that follows.
    SwapFiles Held;
};

// The read of the player file made ahead on the helper thread: its own
// buffer, and what it was asked for: the record (-1 for none), the open
// mode, and the back-offs waited when it was asked.
struct ReadAhead {
    records::SourcePlayerRecord Buffer{};
    std::int32_t Index = -1;
    std::uint8_t Mode = 0;
    std::uint32_t Waits = 0;
};

struct RunState {
    // As the file format and the record layouts name them.
    platform::HostPathText CommandPath;  // the interpreter's path, remembered by the search for it
    std::int32_t RecordCount = 0;        // the records the count found
    records::SourcePlayerRecord SourceBuffer{};
    std::int16_t RecordNumber = 0;
    platform::RecordFile PlayerFile{};
    platform::RecordFile BackupFile{};  // the count's, then the writes'

    // The tool running, and what its command line asks for.
    const ConversionTool* Tool = nullptr;
    Action What = Action::Convert;
    // The exit procedure the run's own displaced at the head of the chain.
    platform::ExitProcedure SavedExit = nullptr;
    // The player file as the count found it: every later open must find
    // the same one.
    platform::FileInfo PlayerSeen;
    ConversionState Conversion;
    // The standing record as the start of this run found it.
    Standing StandingRecord;
    ReadAhead Ahead;
};

extern RunState Run;

// Puts the whole program back as a fresh program holds it: the platform's
// run time, the file-service layer, the record-file layer's retries, the
// run's state above and the tool's target record.
void ResetRunState(const ConversionTool& tool);

}  // namespace run
