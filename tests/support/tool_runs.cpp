#include "tool_runs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "convert_a/convert_a.h"
#include "convert_a/tool_a.h"
#include "convert_b/convert_b.h"
#include "convert_b/tool_b.h"
#include "pinned_conversions.h"
#include "sample_players.h"
#include "sha256.h"

namespace tool_runs {

using records::SourcePlayerRecord;

const char* ProgramName(Tool tool) { return (tool == Tool::A ? convert_a::ToolA : convert_b::ToolB).Name; }

void PrintTo(Tool tool, std::ostream* os) { *os << ProgramName(tool); }

namespace {

// The conversion run over again in this process: only ever compared with
// the pins, never with what a program wrote.
Bytes ConvertedHere(Tool tool, const std::vector<SourcePlayerRecord>& sources) {
    // One target of each layout serves the whole loop and is zeroed just once, here. Clearing it
    // for each record would lose the bytes that carry over from the record before, and the digest
    // would no longer match.
    auto a = std::make_unique<records::DiskRecordA>();
    auto b = std::make_unique<records::PlayerRecordB>();
    std::memset(a.get(), 0, sizeof *a);
    std::memset(b.get(), 0, sizeof *b);
    Bytes out;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Points at the target of the chosen tool, which the branches below fill before it is
        // read.
        const auto* image = reinterpret_cast<const unsigned char*>(tool == Tool::A ? static_cast<void*>(a.get())
                                                                                   : static_cast<void*>(b.get()));
        if (tool == Tool::A) {
            convert_a::ConvertPlayerRecord(sources[i], a->Record);
            // Stamped after the conversion so that it replaces whatever number the source held.
            // The cast keeps 16 bits: index 65536 would be stamped 0.
            a->Record.Top.RecordIndex.Set(static_cast<std::uint16_t>(i));
            std::memcpy(a->SourceHead, &sources[i], sizeof a->SourceHead);
        } else {
            convert_b::ConvertPlayerRecord(sources[i], *b);
            b->Top.RecordIndex.Set(static_cast<std::uint16_t>(i));
        }
        out.insert(out.end(), image, image + RecordSize);
    }
    return out;
}

}  // namespace

Bytes ExpectedOutput(Tool tool, const std::vector<SourcePlayerRecord>& sources) {
    // The digest covers all the input bytes, so changing the count, the seed or a single field of
    // the samples calls for another pin.
    const std::string input = testing_support::Sha256Hex(StoredBytes(sources));
    const pins::PinnedConversion* pin = pins::FindPin(input);
    Bytes out = ConvertedHere(tool, sources);
    const std::string made = testing_support::Sha256Hex(out);
    // Neither branch stops the test: the failure is recorded and the converted bytes are still
    // returned.
    if (pin == nullptr) {
        ADD_FAILURE() << "No pinned conversion for this player file of " << sources.size() << " records, "
                      << input << "; once checked, its row would hold " << made << " for " << ProgramName(tool);
    } else {
        EXPECT_EQ(made, tool == Tool::A ? pin->OutputA : pin->OutputB)
            << ProgramName(tool) << " no longer converts \"" << pin->Input << "\" as pinned";
    }
    return out;
}

std::vector<SourcePlayerRecord> SampleRecords(int count, std::uint32_t seed) {
    std::vector<SourcePlayerRecord> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        sample::FillSampleRecord(seed, i, records[static_cast<std::size_t>(i)]);
        // The run must stamp the record number whatever the source held.
        records[static_cast<std::size_t>(i)].Top.RecordIndex.Set(0xBEEF);
    }
    return records;
}

// Copies the records as they lie in memory, RecordSize bytes each and nothing between them, so
// record 2 starts at 2 * RecordSize.
Bytes StoredBytes(const std::vector<SourcePlayerRecord>& records) {
    Bytes out;
    for (const auto& r : records) {
        const auto* p = reinterpret_cast<const unsigned char*>(&r);
        out.insert(out.end(), p, p + RecordSize);
    }
    return out;
}

// A directory on PATH that holds a fake command.com made of a shell script.
void PlantInterpreter(const std::filesystem::path& directory, const std::string& script) {
    std::filesystem::create_directories(directory);
    const std::filesystem::path program = directory / "command.com";
    {
        // Opened with "w", so planting again in the same directory replaces the earlier script.
        std::FILE* f = std::fopen(program.c_str(), "w");
        // A fatal assertion leaves this function but not its caller, which goes on without an
        // interpreter.
        ASSERT_NE(f, nullptr);
        std::fputs(("#!/bin/sh\n" + script + "\n").c_str(), f);
        std::fclose(f);
    }
    // Owner read, write and execute; without the execute bit the script could not be started as a
    // program.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

testing_support::ChildResult RunTool(Tool tool, const std::filesystem::path& directory,
                                     std::vector<std::string> arguments, const std::string& path) {
    testing_support::ChildOptions options;
    options.WorkingDirectory = directory;
    // This sets just the child's PATH. The tool itself is started by its full path in the bin
    // directory, so another PATH changes which command.com it finds, not which tool runs.
    options.Path = path.empty() ? testing_support::BinDirectory().string() : path;
    options.Arguments = std::move(arguments);
    return testing_support::RunChild(testing_support::BinDirectory() / ProgramName(tool), options);
}

void AwaitDirectoryFree(const std::filesystem::path& directory) {
    // Close-on-exec keeps the descriptor, and any lock taken through it, out of programs started
    // meanwhile.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool free = false;
    // Tries for the exclusive lock without blocking, up to 1000 times with 10 ms between tries, so
    // about ten seconds before giving up. Success means no one else held it; closing the
    // descriptor then releases the lock again.
    for (int i = 0; i < 1000 && !(free = ::flock(fd, LOCK_EX | LOCK_NB) == 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    ASSERT_TRUE(free) << directory << " stayed locked";
}

std::vector<std::string> Entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order; sorting lets two listings be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tool_runs

namespace tool_runs {

// Names, Contents and Times share one index, so entry i of each describes the same file. The
// sorted names make two snapshots of an unchanged directory equal.
Snapshot Take(const std::filesystem::path& directory) {
    Snapshot s;
    s.Names = Entries(directory);
    for (const std::string& name : s.Names) {
        // Binary mode and stream buffer iterators keep each byte as it is, white space included.
        std::ifstream in(directory / name, std::ios::binary);
        s.Contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        s.Times.push_back(std::filesystem::last_write_time(directory / name));
    }
    return s;
}

}  // namespace tool_runs
