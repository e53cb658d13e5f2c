// The real programs killed at random moments of a run over a few hundred
// records, the swap made slow enough to be hit. After every kill the
// directory holds the original player file, or the converted file waiting
// as PLAYERS.BAK between the delete and the rename, or the converted player
// file; a run from there (--finish-swap for the second) ends converted.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using Clock = std::chrono::steady_clock;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::FinishChild;
using testing_support::RunChild;
using testing_support::ScratchDir;
using testing_support::StartChild;

constexpr int Records = 300;
constexpr int Kills = 30;

// A command.com that leaves a mark in its own directory when the swap
// starts, waits 0.1 s, then runs the real one.
void PlantSlowInterpreter(const fs::path& directory) {
    fs::create_directories(directory);
    const fs::path program = directory / "command.com";
    std::FILE* f = std::fopen(program.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "#!/usr/bin/perl\n"
                 "open(my $m, '>>', '%s'); close($m);\n"
                 "select(undef, undef, undef, 0.1);\n"
                 "exec('%s', @ARGV) or exit 127;\n",
                 (directory / "swap-started").c_str(), (BinDirectory() / "command.com").c_str());
    std::fclose(f);
    fs::permissions(program, fs::perms::owner_all);
}

enum class Landing { Before, Writes, Swap, After };

class RandomKill : public ::testing::TestWithParam<Tool> {};

TEST_P(RandomKill, EveryKillLeavesAStateARunCompletes) {
    const Tool tool = GetParam();
    const auto sources = SampleRecords(Records);
    const Bytes original = StoredBytes(sources);
    const Bytes converted = ExpectedOutput(tool, sources);
    const fs::path program = BinDirectory() / ProgramName(tool);

    // An uninterrupted run: when the first record is written (after the
    // start-up, which takes most of the time before it), when the swap
    // starts, how long in all.
    double firstWrite = 0;
    double swapStart = 0;
    double whole = 0;
    {
        ScratchDir scratch;
        ScratchDir outside;
        PlantSlowInterpreter(outside.Path() / "bin");
        scratch.WriteFile("PLAYERS.QZT", original);
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Path = (outside.Path() / "bin").string();
        const auto start = Clock::now();
        const auto child = StartChild(program, options);
        while (!scratch.Exists("PLAYERS.BAK") && Clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        firstWrite = std::chrono::duration<double>(Clock::now() - start).count();
        while (!fs::exists(outside.Path() / "bin" / "swap-started") && Clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        swapStart = std::chrono::duration<double>(Clock::now() - start).count();
        const ChildResult r = FinishChild(child);
        whole = std::chrono::duration<double>(Clock::now() - start).count();
        ASSERT_EQ(r.Status, 0) << r.Output << r.Errors;
        ASSERT_EQ(r.Output, Swapped);
        ASSERT_EQ(scratch.ReadFile("PLAYERS.QZT"), converted);
    }

    // A third of the kills fall while the records are written, a third in
    // the swap, a third anywhere in the run.
    std::mt19937 random(20240611U + static_cast<unsigned>(tool));
    int landed[4] = {};
    int splits = 0;
    int backupRecordsLeast = Records, backupRecordsMost = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        const double from[] = {firstWrite, swapStart, 0};
        const double to[] = {swapStart, whole, whole};
        const double delay = std::uniform_real_distribution<double>(from[kill % 3], to[kill % 3])(random);
        SCOPED_TRACE(testing::Message() << "kill " << kill << " after " << delay << " s");
        ScratchDir scratch;
        ScratchDir outside;
        PlantSlowInterpreter(outside.Path() / "bin");
        scratch.WriteFile("PLAYERS.QZT", original);
        ChildOptions options;
        options.WorkingDirectory = scratch.Path();
        options.Path = (outside.Path() / "bin").string();
        options.OwnProcessGroup = true;
        const auto child = StartChild(program, options);
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        (void)::kill(-child.Pid, SIGKILL);
        const ChildResult r = FinishChild(child);
        // The interpreter is not in the killed group: it finishes its step,
        // holding the directory's lock until it is done.
        AwaitDirectoryFree(scratch.Path());

        const bool started = fs::exists(outside.Path() / "bin" / "swap-started");
        const bool player = scratch.Exists("PLAYERS.QZT");
        const bool backup = scratch.Exists("PLAYERS.BAK");
        const std::vector<std::string> entries = Entries(scratch.Path());
        for (const std::string& name : entries) {
            EXPECT_TRUE(name == "PLAYERS.QZT" || name == "PLAYERS.BAK" || name == "plyconv-finished.rec") << name;
        }
        const bool record = scratch.Exists("plyconv-finished.rec");
        const bool asBefore = player && scratch.ReadFile("PLAYERS.QZT") == original;
        // A split swap is one --finish-swap can complete: its record stands.
        const bool split = !player && backup && scratch.ReadFile("PLAYERS.BAK") == converted && record;
        const bool done = player && !backup && scratch.ReadFile("PLAYERS.QZT") == converted;
        ASSERT_EQ(asBefore + split + done, 1) << "status " << r.Status << ", entries "
                                              << testing::PrintToString(entries);
        if (r.Status != 128 + SIGKILL) {
            EXPECT_TRUE(done) << "a run that was not killed ended " << r.Status;
        }

        Landing landing = Landing::After;
        if (done) {
            landing = Landing::After;
        } else if (started) {
            landing = Landing::Swap;
        } else if (backup) {
            landing = Landing::Writes;
            const int written = static_cast<int>(fs::file_size(scratch.Path() / "PLAYERS.BAK") / RecordSize);
            backupRecordsLeast = std::min(backupRecordsLeast, written);
            backupRecordsMost = std::max(backupRecordsMost, written);
        } else {
            landing = Landing::Before;
        }
        ++landed[static_cast<int>(landing)];
        splits += split;

        // A run from there ends with the converted player file alone.
        if (asBefore || split || record) {
            ChildOptions again;
            again.WorkingDirectory = scratch.Path();
            again.Path = BinDirectory().string();
            if (!asBefore) again.Arguments = {"--finish-swap"};
            const ChildResult rerun = RunChild(program, again);
            EXPECT_EQ(rerun.Status, 0) << rerun.Output << rerun.Errors;
            if (asBefore) {
                EXPECT_EQ(rerun.Output, Swapped);
            }
        }
        EXPECT_EQ(Entries(scratch.Path()), std::vector<std::string>{"PLAYERS.QZT"});
        EXPECT_EQ(scratch.ReadFile("PLAYERS.QZT"), converted);
    }

    std::cout << ProgramName(tool) << " run " << whole << " s: writes from " << firstWrite << " s, swap from "
              << swapStart << " s\n";
    std::cout << "kills: before=" << landed[0] << " writes=" << landed[1] << " swap=" << landed[2]
              << " after=" << landed[3] << "\n";
    std::cout << "kills in the swap that left PLAYERS.QZT absent: " << splits << "\n";
    if (landed[1] > 0) {
        std::cout << "kills during the writes left " << backupRecordsLeast << ".." << backupRecordsMost
                  << " whole records in PLAYERS.BAK\n";
    }
    EXPECT_GT(landed[static_cast<int>(Landing::Writes)], 0) << "no kill landed while the records were written";
}

INSTANTIATE_TEST_SUITE_P(BothTools, RandomKill, ::testing::Values(Tool::A, Tool::B),
                         [](const ::testing::TestParamInfo<Tool>& param) { return ProgramName(param.param); });

}  // namespace
