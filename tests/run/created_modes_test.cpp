// The modes of the files the programs make, whatever the umask, on the real
// programs run as a normal user: plyedit's edit and undo and the
// conversions (cut short, --keep-original, plain) under umask 0222 and
// 0777, then the same again under 022 in the directory they left. And a
// leftover PLAYERS.BAK this user may not write: the retries and the fatal
// line as ever, then an advice line that says why and what to do.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;

constexpr unsigned Nobody = 65534;
constexpr char UndoName[] = "plyedit-undo.rec";
constexpr char RecordName[] = "plyconv-finished.rec";
constexpr unsigned PlayerMode = 0640;

// Root runs the programs as another user, for whom modes count; anyone
// else is such a user already.
std::optional<unsigned> NormalUser() {
    if (::geteuid() == 0) return Nobody;
    return std::nullopt;
}

unsigned ModeOf(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return 07777 + 1;  // no such file: no mode matches
    return static_cast<unsigned>(info.st_mode & 07777);
}

// A file of the test's, made the normal user's, with the mode given.
void GiveToUser(const fs::path& file, unsigned mode) {
    if (const auto user = NormalUser()) {
        ASSERT_EQ(::chown(file.c_str(), *user, *user), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

// Where and how the programs run.
struct Steps {
    fs::path Directory;
    unsigned Umask;
    std::string Path = BinDirectory().string();
    std::optional<unsigned long long> FileSizeLimit;
};

ChildResult RunProgram(const Steps& run, const std::string& program, std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = run.Directory;
    options.Path = run.Path;
    options.Arguments = std::move(arguments);
    options.User = NormalUser();
    options.Umask = run.Umask;
    options.FileSizeLimit = run.FileSizeLimit;
    return RunChild(BinDirectory() / program, options);
}

// An interpreter that notes the modes of the files the swap is to act on,
// then runs the project's command.com.
struct ModeNotingInterpreter {
    ScratchDir Dir;
    ModeNotingInterpreter() {
        PlantInterpreter(Dir.Path(), "/usr/bin/stat -c '%n %a' PLAYERS.BAK PLAYERS.OLD " + std::string(RecordName) +
                                         " >>'" + (Dir.Path() / "modes").string() + "' 2>/dev/null\nexec '" +
                                         (BinDirectory() / "command.com").string() + "' \"$@\"");
        fs::permissions(Dir.Path(), fs::perms::all);
        fs::permissions(Dir.Path() / "command.com", fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
    }
    // What it noted since the last call, name to octal mode.
    std::map<std::string, unsigned> Noted() {
        std::map<std::string, unsigned> modes;
        std::ifstream in(Dir.Path() / "modes");
        std::string name, mode;
        while (in >> name >> mode) modes[name] = static_cast<unsigned>(std::stoul(mode, nullptr, 8));
        in.close();
        fs::remove(Dir.Path() / "modes");
        return modes;
    }
};

// The tool's conversion of the bytes, made by the test's own user.
Bytes ConversionOf(Tool tool, const Bytes& bytes) {
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", bytes);
    const ChildResult r = RunTool(tool, dir.Path());
    EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
    return dir.ReadFile("PLAYERS.QZT");
}

const std::vector<std::string> EditArguments = {"--record", "1", "--set", "Value2=7", "PLAYERS.QZT"};

// An operator's session in the directory under one umask; PLAYERS.QZT is
// the original and the user's, of PlayerMode, when it starts.
void Session(const fs::path& directory, unsigned umask, const Bytes& original) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << umask);
    const Steps run{directory, umask, BinDirectory().string(), std::nullopt};
    const fs::path player = directory / "PLAYERS.QZT";

    // An edit, its undo, and the edit again, whose finished undo file stays.
    ChildResult r = RunProgram(run, "plyedit", EditArguments);
    ASSERT_EQ(r.Status, 0) << r.Output << r.Errors;
    EXPECT_EQ(ModeOf(directory / UndoName), 0600U);
    const Bytes edited = ScratchDir::ReadFileAt(player);
    EXPECT_NE(edited, original);
    r = RunProgram(run, "plyedit", {"--undo", "PLAYERS.QZT"});
    ASSERT_EQ(r.Status, 0) << r.Output << r.Errors;
    EXPECT_EQ(ScratchDir::ReadFileAt(player), original);
    EXPECT_FALSE(fs::exists(directory / UndoName));
    r = RunProgram(run, "plyedit", EditArguments);
    ASSERT_EQ(r.Status, 0) << r.Output << r.Errors;
    ASSERT_EQ(ScratchDir::ReadFileAt(player), edited);
    EXPECT_EQ(ModeOf(directory / UndoName), 0600U);
    EXPECT_EQ(ModeOf(player), PlayerMode);

    // A conversion that a file-size limit cuts short leaves PLAYERS.BAK as
    // it is while it is written.
    Steps limited = run;
    limited.FileSizeLimit = RecordSize + RecordSize / 2;
    r = RunProgram(limited, "plyconva", {});
    EXPECT_NE(r.Status, 0) << r.Output << r.Errors;
    EXPECT_EQ(ModeOf(directory / "PLAYERS.BAK"), 0600U);
    EXPECT_EQ(ScratchDir::ReadFileAt(player), edited);

    // --keep-original beside the finished edit's undo file: no refusal.
    ModeNotingInterpreter interpreter;
    Steps swapping = run;
    swapping.Path = interpreter.Dir.Path().string();
    r = RunProgram(swapping, "plyconva", {"--keep-original"});
    EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
    EXPECT_EQ(interpreter.Noted(), (std::map<std::string, unsigned>{
                                       {"PLAYERS.BAK", PlayerMode}, {"PLAYERS.OLD", PlayerMode}, {RecordName, 0644}}));
    EXPECT_EQ(ScratchDir::ReadFileAt(player), ConversionOf(Tool::A, edited));
    EXPECT_EQ(ModeOf(player), PlayerMode);
    EXPECT_EQ(ScratchDir::ReadFileAt(directory / "PLAYERS.OLD"), edited);
    EXPECT_EQ(ModeOf(directory / "PLAYERS.OLD"), PlayerMode);

    // The original put back from PLAYERS.OLD, and a plain conversion.
    fs::remove(player);
    fs::rename(directory / "PLAYERS.OLD", player);
    r = RunProgram(swapping, "plyconvb", {});
    EXPECT_EQ(r.Status, 0) << r.Output << r.Errors;
    EXPECT_EQ(interpreter.Noted(), (std::map<std::string, unsigned>{{"PLAYERS.BAK", PlayerMode}, {RecordName, 0644}}));
    EXPECT_EQ(ScratchDir::ReadFileAt(player), ConversionOf(Tool::B, edited));
    EXPECT_EQ(ModeOf(player), PlayerMode);
    EXPECT_EQ(Entries(directory), (std::vector<std::string>{"PLAYERS.QZT", UndoName}));
}

// Why the normal user cannot start the programs where the build left them
// (below a directory closed to that user, such as a home of mode 0700);
// empty when it can.
std::string Unreachable() {
    ChildOptions options;
    options.WorkingDirectory = fs::temp_directory_path();
    options.Arguments = {"--version"};
    options.User = NormalUser();
    if (RunChild(BinDirectory() / "plyedit", options).Status == 0) return "";
    return "user " + std::to_string(NormalUser().value_or(::geteuid())) + " cannot start the programs in " +
           BinDirectory().string();
}

class CreatedModes : public ::testing::TestWithParam<unsigned> {};

TEST_P(CreatedModes, EveryFileMadeHasItsModeAndTheDirectoryStaysUsableUnder022) {
    if (const std::string why = Unreachable(); !why.empty()) GTEST_SKIP() << why;
    const Bytes original = StoredBytes(SampleRecords(3));
    ScratchDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    dir.WriteFile("PLAYERS.QZT", original);
    GiveToUser(dir.Path() / "PLAYERS.QZT", PlayerMode);
    Session(dir.Path(), GetParam(), original);
    if (HasFatalFailure()) return;
    // What that umask left is no obstacle to the next operator.
    ScratchDir::WriteFileAt(dir.Path() / "PLAYERS.QZT", original);
    Session(dir.Path(), 022, original);
}

INSTANTIATE_TEST_SUITE_P(Umasks, CreatedModes, ::testing::Values(0222U, 0777U),
                         [](const ::testing::TestParamInfo<unsigned>& param) {
                             std::ostringstream name;
                             name << "Umask0" << std::oct << param.param;
                             return name.str();
                         });

TEST(CreatedModes, ALeftoverBackupThisUserMayNotWriteSaysWhyAndWhatToDo) {
    if (const std::string why = Unreachable(); !why.empty()) GTEST_SKIP() << why;
    const Bytes original = StoredBytes(SampleRecords(2));
    const bool root = ::geteuid() == 0;
    const std::string user = std::to_string(root ? Nobody : ::geteuid());
    struct Case {
        const char* What;
        bool OwnBackup;
        std::string Advice;
    };
    std::vector<Case> cases = {
        {"its own, of mode 0000", true,
         "PLAYERS.BAK, left here before this run, may not be written by user " + user + " (it belongs to user " + user +
             ", mode 0000). PLAYERS.QZT is unchanged; remove PLAYERS.BAK, which is yours, and run again."},
    };
    // Root's, beside root's player file that others may write, in a sticky directory.
    if (root) {
        cases.push_back({"another user's", false,
                         "PLAYERS.BAK, left here before this run, may not be written by user " + user +
                             " (it belongs to user 0, mode 0644). PLAYERS.QZT is unchanged; have its owner or the "
                             "administrator remove PLAYERS.BAK, then run again."});
    }
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    std::vector<testing_support::StartedChild> started;
    for (const Case& c : cases) {
        auto dir = std::make_unique<ScratchDir>();
        fs::permissions(dir->Path(), fs::perms::all | fs::perms::sticky_bit);
        dir->WriteFile("PLAYERS.QZT", original);
        dir->WriteFile("PLAYERS.BAK", Bytes(RecordSize, 0x11));
        if (c.OwnBackup) {
            GiveToUser(dir->Path() / "PLAYERS.QZT", 0644);
            GiveToUser(dir->Path() / "PLAYERS.BAK", 0);
        } else {
            fs::permissions(dir->Path() / "PLAYERS.QZT", fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::group_write |
                                                             fs::perms::others_read | fs::perms::others_write);
            fs::permissions(dir->Path() / "PLAYERS.BAK", fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read);
        }
        // --check says it already.
        const ChildResult check = RunProgram(Steps{dir->Path(), 022, BinDirectory().string(), std::nullopt}, "plyconva", {"--check"});
        EXPECT_NE(check.Output.find("access: PLAYERS.BAK may not be written by this user\n"), std::string::npos)
            << c.What << "\n" << check.Output;
        EXPECT_EQ(check.Status, 1) << c.What << "\n" << check.Output;
        // The runs wait out their retries side by side.
        ChildOptions options;
        options.WorkingDirectory = dir->Path();
        options.Path = BinDirectory().string();
        options.User = NormalUser();
        started.push_back(testing_support::StartChild(BinDirectory() / "plyconva", options));
        dirs.push_back(std::move(dir));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].What);
        const ChildResult r = testing_support::FinishChild(started[i]);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Output, "Fatal Error - Unable to lock file PLAYERS.BAK Code - 0\r\n");
        EXPECT_EQ(r.Errors, "plyconva: PLAYERS.BAK: access denied, retrying for up to 50 seconds\nplyconva: " +
                                cases[i].Advice + "\n");
        EXPECT_EQ(dirs[i]->ReadFile("PLAYERS.QZT"), original);
        EXPECT_EQ(Entries(dirs[i]->Path()), (std::vector<std::string>{"PLAYERS.BAK", "PLAYERS.QZT"}));
    }
}

}  // namespace
