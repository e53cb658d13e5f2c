#pragma once
// What the end-to-end tests of both tools share: sample player files, the
// converted file each tool must write, and a fake interpreter on PATH.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "records/source_record.h"

namespace tool_runs {

using Bytes = std::vector<unsigned char>;

inline constexpr std::size_t RecordSize = records::StoredRecordSize;
inline constexpr char Swapped[] = "Exec successful. Child process exit code = 0\r\nAll Done!\r\n";
inline constexpr char NoInterpreter[] = "Dos error #2\r\nAll Done!\r\n";
inline constexpr char ReadFailed[] = "Fatal Error - Error reading file PLAYERS.QZT Code - 100\r\n";

enum class Tool { A, B };

const char* ProgramName(Tool tool);
void PrintTo(Tool tool, std::ostream* os);

// The converted file as the tool must write it, held against the pinned
// digest of what the tool makes of these records (a missing or differing
// pin fails the test): a test that compares a file with it compares it
// with the pin. The target record carries over from record to record, the
// run stamps the record number, and PLYCONVA appends the first 10 bytes of
// the source record.
Bytes ExpectedOutput(Tool tool, const std::vector<records::SourcePlayerRecord>& sources);

// Valid sample records whose first word is not their record number.
std::vector<records::SourcePlayerRecord> SampleRecords(int count, std::uint32_t seed = 7);

// The records as the player file stores them.
Bytes StoredBytes(const std::vector<records::SourcePlayerRecord>& records);

// A directory that holds a fake command.com made of a shell script.
void PlantInterpreter(const std::filesystem::path& directory, const std::string& script);

// Runs the tool as a child in the directory with the arguments, and with
// PATH holding the project's command.com unless another is given.
testing_support::ChildResult RunTool(Tool tool, const std::filesystem::path& directory,
                                     std::vector<std::string> arguments = {}, const std::string& path = "");

// Waits until no process holds the directory's lock any more: a command.com
// that outlives a killed tool holds it until its step is done.
void AwaitDirectoryFree(const std::filesystem::path& directory);

// The names in a directory, sorted.
std::vector<std::string> Entries(const std::filesystem::path& directory);

// Every entry of a directory with its bytes and modification time.
struct Snapshot {
    std::vector<std::string> Names;
    std::vector<Bytes> Contents;
    std::vector<std::filesystem::file_time_type> Times;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const std::filesystem::path& directory);

}  // namespace tool_runs
