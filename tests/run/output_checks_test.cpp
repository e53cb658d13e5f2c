// Every program's output to a full and to a closed standard output (and
// standard error, where it writes there): the status is a failure as the
// table of exit statuses says, never 0, and what the program did before the
// write failed is safe.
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

// Prepare expects this file to exist after an edit. The Undone case of ExpectSafe expects it gone
// again, since PLAYERS.QZT must then be the only entry.
constexpr char UndoName[] = "plyedit-undo.rec";

// The directory a program starts in: the sample file, the sample file
// edited by plyedit (its undo file beside it), or converted with
// --keep-original (PLAYERS.OLD beside it).
enum class Start { Original, Edited, Converted };
// What the directory must hold afterwards.
enum class After { Unchanged, Converted, Undone };

// Rows are filled in by position, so the order of the fields is part of the tables below. RunRows
// runs a row twice, once against Full and once against Closed, each time in a new directory.
struct Row {
    const char* Program;
    std::vector<std::string> Arguments;
    Start From;
    int Full;    // status with the stream on /dev/full
    int Closed;  // status with it closed
    // On standard error (when standard output failed), with {} for the DOS
    // code of the failed write (101 full, 6 closed); empty when nothing is asked.
    std::string Says;
    After Then;
};

// Used in two ways: StandardOutputRows runs it as an edit that must fail, and Prepare runs it as
// the edit that --undo takes back. The undo row's message names record 1, so the record here and
// that text must change together.
const std::vector<std::string> EditArguments = {"--record", "1", "--set", "Value19=4660", "PLAYERS.QZT"};

std::vector<Row> StandardOutputRows() {
    std::vector<Row> rows;
    for (const char* tool : {"plyconva", "plyconvb"}) {
        const std::string runtime = "Runtime error {} at standard output.";
        // For the converters the expected status is the DOS code itself. It is a failure although
        // the conversion stands: ExpectSafe wants the complete converted file here.
        rows.push_back({tool, {}, Start::Original, 101, 6, runtime, After::Converted});
        rows.push_back({tool, {"--check"}, Start::Original, 101, 6, runtime, After::Unchanged});
        rows.push_back({tool, {"--check", "--json"}, Start::Original, 101, 6, runtime, After::Unchanged});
        rows.push_back({tool, {"--help"}, Start::Original, 101, 6, runtime, After::Unchanged});
    }
    std::vector<std::string> dryRun = EditArguments;
    // The option goes into a copy, because Prepare still needs EditArguments to make a real edit.
    dryRun.insert(dryRun.begin(), "--dry-run");
    const std::string plyedit = "standard output cannot be written (DOS error {})";
    rows.push_back({"plyedit", EditArguments, Start::Original, 1, 1, plyedit + "; nothing was changed", After::Unchanged});
    rows.push_back({"plyedit", dryRun, Start::Original, 1, 1, plyedit + "; nothing was changed", After::Unchanged});
    // The text is asked for with its line ends, so the order counts: the record is reported as put
    // back first, then the output as failed. On /dev/full the second line ends in "(DOS error
    // 101)". Status 1 goes together with a file that is restored.
    rows.push_back({"plyedit", {"--undo", "PLAYERS.QZT"}, Start::Edited, 1, 1,
                    "plyedit: PLAYERS.QZT: record 1 put back as it was before the edit\nplyedit: " + plyedit + "\n",
                    After::Undone});
    // With no text asked for, these rows check the status and that the directory did not change.
    for (const char* program : {"plyedit", "command.com", "plyview", "make-players"}) {
        rows.push_back({program, {"--help"}, Start::Original, 1, 1, "", After::Unchanged});
        rows.push_back({program, {"--version"}, Start::Original, 1, 1, "", After::Unchanged});
    }
    const std::string plyview = "plyview: cannot write the output";
    rows.push_back({"plyview", {"PLAYERS.QZT"}, Start::Original, 1, 1, plyview, After::Unchanged});
    rows.push_back({"plyview", {"--json", "PLAYERS.QZT"}, Start::Original, 1, 1, plyview, After::Unchanged});
    // The start is Converted because --diff needs PLAYERS.OLD, which --keep-original leaves beside
    // the new file.
    rows.push_back({"plyview", {"--diff", "PLAYERS.OLD", "PLAYERS.QZT"}, Start::Converted, 1, 1, plyview, After::Unchanged});
    rows.push_back({"plyview", {"--diff", "--json", "PLAYERS.OLD", "PLAYERS.QZT"}, Start::Converted, 1, 1, plyview,
                    After::Unchanged});
    return rows;
}

// Rows whose program writes on standard error (its standard output works).
std::vector<Row> StandardErrorRows() {
    // Says stays empty in these rows, because a message would go to the very stream that is full
    // or closed. Full and Closed are equal: the run already fails for a reason of its own, and the
    // lost message must not alter that status.
    return {
        {"plyconva", {"--nosuch"}, Start::Original, 64, 64, "", After::Unchanged},
        {"plyconvb", {"--check", "--json", "--nosuch"}, Start::Original, 64, 64, "", After::Unchanged},
        {"plyedit", {"--record", "9", "--set", "Value19=1", "PLAYERS.QZT"}, Start::Original, 1, 1, "", After::Unchanged},
        {"plyedit", {"--record", "1"}, Start::Original, 64, 64, "", After::Unchanged},
        {"plyview", {"NOSUCH.QZT"}, Start::Original, 1, 1, "", After::Unchanged},
        {"make-players", {"no/such/dir/PLAYERS.QZT", "1"}, Start::Original, 1, 1, "", After::Unchanged},
    };
}

// Fills in the first {} only, and returns a text without one as it is: "Runtime error {} at
// standard output." with 101 gives "Runtime error 101 at standard output."
std::string Replaced(std::string text, int code) {
    const std::size_t at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(code));
    return text;
}

std::string Describe(const Row& row) {
    std::string text = row.Program;
    for (const std::string& argument : row.Arguments) text += " " + argument;
    return text;
}

// Prepares the directory; answers the sample records and the file as it starts.
std::vector<records::SourcePlayerRecord> Prepare(const ScratchDir& dir, Start from) {
    const auto sources = SampleRecords(3);
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    options.Path = BinDirectory().string();
    if (from == Start::Edited) {
        options.Arguments = EditArguments;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns the records.
        EXPECT_EQ(RunChild(BinDirectory() / "plyedit", options).Status, 0);
        EXPECT_TRUE(dir.Exists(UndoName));
    } else if (from == Start::Converted) {
        options.Arguments = {"--keep-original"};
        EXPECT_EQ(RunChild(BinDirectory() / "plyconva", options).Status, 0);
    }
    return sources;
}

void ExpectSafe(const Row& row, const ScratchDir& dir, const Snapshot& before,
                const std::vector<records::SourcePlayerRecord>& sources) {
    switch (row.Then) {
        case After::Unchanged:
            // The snapshot was taken after Prepare, so for a Converted start PLAYERS.OLD must be
            // unchanged too, not just PLAYERS.QZT.
            EXPECT_TRUE(Take(dir.Path()) == before) << "the directory changed";
            return;
        case After::Converted:
            // The exact list of entries also catches a backup or a temporary file left behind.
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            // Program is a const char*, so it is made a string first; == on two pointers would
            // compare addresses, not names.
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), ExpectedOutput(std::string(row.Program) == "plyconva" ? Tool::A : Tool::B, sources));
            return;
        case After::Undone:
            EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
            // Compared with the sample records and not with the snapshot, which holds the edited
            // file in this case.
            EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), StoredBytes(sources));
            return;
    }
}

void RunRows(const std::vector<Row>& rows, bool standardError) {
    for (const Row& row : rows) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(Describe(row) + (standardError ? " 2>" : " >") + (closed ? "&-" : "/dev/full"));
            // A new directory for each run, since a converted or undone file would be the wrong
            // start for the next one.
            ScratchDir dir;
            const auto sources = Prepare(dir, row.From);
            // Must come after Prepare and before the child runs, or the setup's own changes would
            // count as the program's.
            const Snapshot before = Take(dir.Path());
            ChildOptions options;
            options.WorkingDirectory = dir.Path();
            options.Path = BinDirectory().string();
            options.Arguments = row.Arguments;
            (standardError ? options.CloseStderr : options.CloseStdout) = closed;
            (standardError ? options.StderrFile : options.StdoutFile) = closed ? "" : "/dev/full";
            const ChildResult r = RunChild(BinDirectory() / row.Program, options);
            EXPECT_EQ(r.Status, closed ? row.Closed : row.Full) << r.Errors;
            if (!row.Says.empty()) {
                const std::string says = Replaced(row.Says, closed ? 6 : 101);
                EXPECT_NE(r.Errors.find(says), std::string::npos) << says << "\n" << r.Errors;
            }
            ExpectSafe(row, dir, before, sources);
        }
    }
}

TEST(OutputChecks, AStandardOutputThatIsFullOrClosedIsAFailureAndTheWorkDoneIsSafe) {
    RunRows(StandardOutputRows(), false);
}

TEST(OutputChecks, AStandardErrorThatIsFullOrClosedLeavesTheStatusAFailure) { RunRows(StandardErrorRows(), true); }

}  // namespace
