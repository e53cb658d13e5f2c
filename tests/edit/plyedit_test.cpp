// plyedit as a real child process on small player files in scratch
// directories: edits checked byte for byte against the file with just those
// bytes changed, refusals that leave the file and the directory as they
// were, the undo, the converters beside an undo file, and an operator's way
// from a --check finding to a finished conversion.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "records/record_a.h"
#include "records/source_record.h"
#include "finished/finished_record.h"
#include "scratch_dir.h"
#include "tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_runs;
using records::SourceEntry1;
using records::SourceEntry2;
using records::SourcePlayerRecord;
using testing_support::BinDirectory;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScratchDir;

// The undo file is made beside the edited player file, not in the working directory. Several tests
// below change its byte 18, the state, to pose as an edit that stopped part way.
constexpr char UndoName[] = "plyedit-undo.rec";

// Runs the built plyedit with the given directory as its working directory, so that a bare
// PLAYERS.QZT in the arguments means the scratch file. The result carries the exit status,
// standard output and standard error apart, and the tests check which of the two streams a message
// went to.
ChildResult Edit(const fs::path& directory, std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = directory;
    options.Arguments = std::move(arguments);
    return RunChild(BinDirectory() / "plyedit", options);
}

// Byte offset, inside one record, of a field of entry k in the first table. k counts from 1 as in
// the field names: First(3, f) is the start of the table plus two whole entries plus f. A k of 0
// would wrap round as an unsigned number. The caller adds the start of the record.
std::size_t First(int k, std::size_t field) {
    return offsetof(SourcePlayerRecord, FirstTable) + static_cast<std::size_t>(k - 1) * sizeof(SourceEntry1) + field;
}
// The same for the second table, whose entries have another size, so the two helpers cannot stand
// in for each other.
std::size_t Second(int k, std::size_t field) {
    return offsetof(SourcePlayerRecord, SecondTable) + static_cast<std::size_t>(k - 1) * sizeof(SourceEntry2) + field;
}

// Bytes that an edit writes at an offset of the record.
struct Change {
    // Counted from the start of the record, not of the file; the test adds RecordSize because its
    // cases all edit record 1.
    std::size_t Offset;
    // The bytes in the order they are stored, low byte first for a number.
    Bytes Value;
};

// One successful command line and the bytes it should leave behind.
struct EditCase {
    const char* What;
    // More than one entry here makes one run with several --set options, which share a single undo
    // file.
    std::vector<std::string> Sets;  // FIELD=VALUE
    std::vector<Change> Changes;
    // Looked for as parts of the output, so a case may end its text at "byte " and leave the
    // number open. An empty list leaves the output unchecked.
    std::vector<std::string> Said;  // lines on standard output
    bool Force = false;             // a code outside what a conversion accepts
};

// The expected file is the original with the listed changes laid over it, and the comparison
// covers the whole file. A byte written outside the named field, in record 1 or in a neighbour,
// therefore fails the case.
TEST(Plyedit, EachEditChangesJustItsBytesAndUndoPutsThemBack) {
    // Three records give the edited record 1 a neighbour on both sides, so a wrong record start
    // shows up as well.
    const auto sources = SampleRecords(3);
    const Bytes original = StoredBytes(sources);
    // The old values in the expected messages are read from here, so those messages follow the
    // sample data. The subscripts on its tables count from 1, as the field names do.
    const SourcePlayerRecord& r1 = sources[1];
    // Text6 "Zoë" in code page 437: length 3, then Z o and 0x89; the rest of the 12 characters cleared.
    Bytes text6 = {3, 'Z', 'o', 0x89};
    // One length byte and 12 characters make 13. The zeros matter: an edit that wrote just the
    // three new characters would leave the end of a longer old text behind them.
    text6.resize(13, 0);
    Bytes block(15);
    // Gives F0, F1 and so on to FE, the same fifteen bytes the raw block case spells in hex. That
    // case writes them 15 bytes past the start of Blocks108, because block 2 follows one whole
    // block.
    for (std::size_t i = 0; i < 15; ++i) block[i] = static_cast<unsigned char>(0xF0 + i);
    // Some values worked out: -16 and 240 are the same stored byte, F0, since 256 - 16 = 240, and
    // the message shows the signed reading for both. 305419896 is 12345678 in hex, stored as 78 56
    // 34 12. Bytes98[3] lands at offset 2 because that table counts from 1. An empty text in
    // Texts0[2] writes 86 zero bytes, so the old characters go too.
    const EditCase cases[] = {
        {"a code", {"SecondTable[2].Code471=1"}, {{Second(2, offsetof(SourceEntry2, Code471)), {1}}},
         {"record 1, SecondTable[2].Code471: " + std::to_string(layout::SignedByte(r1.SecondTable[2].Code471)) +
          " -> 1, byte " + std::to_string(RecordSize + Second(2, offsetof(SourceEntry2, Code471)))}},
        {"a signed code given negative", {"FirstTable[3].Code509=-16"}, {{First(3, offsetof(records::FirstEntryHead, Code509)), {0xF0}}}, {},
         true},
        {"a signed code given as its byte", {"FirstTable[3].Code509=240"}, {{First(3, offsetof(records::FirstEntryHead, Code509)), {0xF0}}},
         {"record 1, FirstTable[3].Code509: " + std::to_string(layout::SignedByte(r1.FirstTable[3].Head.Code509)) + " -> -16, byte "},
         true},
        {"a byte", {"Byte84=0"}, {{offsetof(records::RecordTop, Byte84), {0}}}, {}},
        {"a 16-bit value", {"Value19=65535"}, {{offsetof(records::RecordTop, Value19), {0xFF, 0xFF}}}, {}},
        {"a 32-bit value", {"FirstTable[5].Value513=305419896"},
         {{First(5, offsetof(SourceEntry1, Value513)), {0x78, 0x56, 0x34, 0x12}}}, {}},
        {"a text", {"Text6=Zo\u00EB"}, {{offsetof(records::RecordTop, Text6), text6}},
         {"record 1, Text6: \"" + std::string(r1.Top.Text6.View()) + "\" -> \"Zo\u00EB\", byte " +
          std::to_string(RecordSize + offsetof(records::RecordTop, Text6))}},
        {"an element of a byte table", {"Bytes98[3]=171"}, {{offsetof(records::RecordTop, Bytes98) + 2, {171}}}, {}},
        {"a raw block in hex", {"Blocks108[2]=f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe"},
         {{offsetof(records::RecordTop, Blocks108) + 15, block}}, {}},
        {"a raw area without spaces", {"FirstTable[1].Unread511=beef"},
         {{First(1, offsetof(SourceEntry1, Unread511)), {0xBE, 0xEF}}}, {}},
        {"a byte table in hex, spaces between some bytes", {"Bytes98=0a 0B0c  0d 0e"},
         {{offsetof(records::RecordTop, Bytes98), {0x0A, 0x0B, 0x0C, 0x0D, 0x0E}}}, {}},
        {"several at once",
         {"SecondTable[5].Code481=2", "Value19=7", "SecondTable[5].Texts0[2]="},
         {{Second(5, offsetof(SourceEntry2, Code481)), {2}},
          {offsetof(records::RecordTop, Value19), {7, 0}},
          {Second(5, 86), Bytes(86, 0)}},
         {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh directory for each case, so no undo file from the case before is found.
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", original);
        // The layout is named outright here; the refusal cases leave it out and get the source
        // layout's offsets by default.
        std::vector<std::string> arguments{"--layout", "source", "--record", "1"};
        // Needed by the two cases that store -16 in Code509; without --force a code outside the
        // accepted range is refused with status 65.
        if (c.Force) arguments.push_back("--force");
        // Option and value go in as two separate arguments, so a value with spaces, such as a hex
        // block, stays in one piece.
        for (const auto& set : c.Sets) arguments.insert(arguments.end(), {"--set", set});
        arguments.push_back("PLAYERS.QZT");
        const ChildResult r = Edit(dir.Path(), arguments);
        // Stops the test on failure, since the byte comparison and the undo below mean nothing
        // without a finished edit.
        ASSERT_EQ(r.Status, 0) << r.Errors;
        Bytes expected = original;
        for (const Change& change : c.Changes) {
            // RecordSize moves the offset from the record to the file: with 18688-byte records,
            // offset 2 of record 1 is byte 18690. Changes are copied in list order and do not
            // overlap in these cases.
            std::copy(change.Value.begin(), change.Value.end(), expected.begin() + static_cast<std::ptrdiff_t>(RecordSize + change.Offset));
        }
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), expected);
        for (const auto& line : c.Said) EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
        // Just the player file and the undo file may be there, so a temporary file left over fails
        // the case.
        EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"PLAYERS.QZT", UndoName}));

        // The undo needs no record or field, for the undo file holds what to put back. It also
        // removes that file, which the listing below confirms.
        const ChildResult undo = Edit(dir.Path(), {"--undo", "PLAYERS.QZT"});
        EXPECT_EQ(undo.Status, 0) << undo.Errors;
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
    }
}

// Compares snapshots from before and after. A snapshot holds names, contents and times, so it
// would also show an undo file left behind or a player file rewritten with the same bytes.
TEST(Plyedit, ADryRunShowsTheEditAndChangesNothing) {
    ScratchDir dir;
    const Bytes original = StoredBytes(SampleRecords(2));
    dir.WriteFile("PLAYERS.QZT", original);
    const auto before = Take(dir.Path());
    const ChildResult r = Edit(dir.Path(), {"--dry-run", "--record", "0", "--set", "Value2=5", "PLAYERS.QZT"});
    EXPECT_EQ(r.Status, 0) << r.Errors;
    EXPECT_NE(r.Output.find("record 0, Value2: "), std::string::npos) << r.Output;
    // Record 0 starts the file, so the byte number printed is the field's own offset, 2. The old
    // value is not checked, as the text before it and after it are searched for separately.
    EXPECT_NE(r.Output.find(" -> 5, byte 2\n"), std::string::npos) << r.Output;
    EXPECT_EQ(Take(dir.Path()), before);
}

// A refusal, what made it and what it says; the directory stays as it was.
struct Refusal {
    const char* What;
    // Builds the directory the command meets. It runs before the snapshot, so whatever it creates
    // counts as the state to be kept.
    std::function<void(ScratchDir&)> Make;
    // The whole command line after the program name; nothing is added to it.
    std::vector<std::string> Arguments;
    // In the cases below, 64 answers a command line that names no such field or is badly formed,
    // and 65 a value the field cannot hold or a conversion would refuse. A record past the end, a
    // partial record and a missing file give 1, a file plyedit will not touch gives 77, and a
    // layout that does not fit gives 78.
    int Status;
    std::string Says;  // on standard error
};

// Covers refusals from the parsing of a field name up to the check of what the finished edit would
// look like. Whatever the stage, nothing may have been written by then, not even the undo file.
TEST(Plyedit, EachRefusalLeavesTheFileAndTheDirectoryUntouched) {
    const auto sources = SampleRecords(3);
    const Bytes original = StoredBytes(sources);
    // These helpers hold references to the records and bytes above, which outlive the table of
    // cases because they are locals of the same test.
    const auto plain = [&original](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", original); };
    // Edits record 1 with no --layout and no --force, so the checks that either option would
    // change are met in their default form.
    const auto set = [](std::string field) {
        return std::vector<std::string>{"--record", "1", "--set", std::move(field), "PLAYERS.QZT"};
    };
    const auto inLayout = [](std::string layout, std::string field) {
        return std::vector<std::string>{"--layout", std::move(layout), "--record", "1", "--set", std::move(field),
                                        "PLAYERS.QZT"};
    };
    // The bytes a converter should write for the same three records; they give the layout cases a
    // file that carries a signature.
    const auto convertedBytes = [&sources](Tool tool) { return ExpectedOutput(tool, sources); };
    const auto convertedA = [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", convertedBytes(Tool::A)); };
    const auto convertedB = [&](ScratchDir& d) { d.WriteFile("PLAYERS.QZT", convertedBytes(Tool::B)); };
    // Lower bounds differ by table: SecondTable runs 1..5, so 6 is refused, while Bytes89 runs
    // 0..2, so 3 is. Bytes98 and Bytes98[2] in one command overlap in one byte, and are refused
    // although the two names differ. A signed code takes -128..255, covering both ways to write
    // its byte, so -129 is the first value too low.
    const Refusal cases[] = {
        {"an unknown field", plain, set("Code47=1"), 64, "the nearest names are SecondTable[1].Code471"},
        {"a field of another layout", plain, set("FirstTable[1].Value515=1"), 64, "no field FirstTable[1].Value515"},
        {"an entry past the table", plain, set("SecondTable[6].Code471=1"), 64, "index 6 is outside the bounds 1..5 of SecondTable"},
        {"an element past a byte table", plain, set("FirstTable[2].Bytes89[3]=1"), 64,
         "index 3 is outside the bounds 0..2 of FirstTable[2].Bytes89"},
        {"no value", plain, {"--record", "1", "--set", "Value19", "PLAYERS.QZT"}, 64, "FIELD=VALUE"},
        {"the same field twice", plain, {"--record", "1", "--set", "Bytes98=0102030405", "--set", "Bytes98[2]=1", "PLAYERS.QZT"},
         64, "set the same bytes"},
        {"a byte past 255", plain, set("Byte84=256"), 65, "Byte84 holds 0..255"},
        {"a negative value", plain, set("Value2=-1"), 65, "Value2 holds 0..4294967295"},
        {"a code past its byte", plain, set("SecondTable[1].Code471=-129"), 65, "holds -128..255"},
        {"not a number", plain, set("Value19=twelve"), 65, "Value19 takes a number"},
        {"a code the conversions refuse", plain, set("SecondTable[2].Code471=4"), 65,
         "outside 0..3, the range plyconva and plyconvb accept; --force"},
        {"a code plyconvb refuses", plain, set("SecondTable[2].Code476=22"), 65, "outside 0..21, the range plyconvb accepts"},
        {"a text too long", plain, set("Text6=thirteen char"), 65, "13 characters, and Text6 holds at most 12"},
        {"a character code page 437 lacks", plain, set("Text6=\u20AC"), 65, "U+20AC cannot be stored in code page 437"},
        {"bytes too few", plain, set("Blocks108[1]=0102"), 65, "2 bytes, and Blocks108[1] is 15 bytes"},
        {"hex digits one a byte", plain, set("Bytes98=1 2 3 4 5 6 7 8 9 a"), 64,
         "plyedit: Bytes98 = 1 2 3 4 5 6 7 8 9 a: a lone hex digit in \"1\"; each byte is two hex digits"},
        {"a record past the end", plain, {"--record", "3", "--set", "Value19=1", "PLAYERS.QZT"}, 1,
         "record 3 is past the end of PLAYERS.QZT, which holds 3 records"},
        {"a partial record",
         [&original](ScratchDir& d) {
             Bytes b = original;
             // Three records are 3 * 18688 = 56064 bytes, and ten more make the 56074 that the
             // message names. Record 1 itself is whole, yet the edit is refused for the file's odd
             // length.
             b.resize(b.size() + 10, 0);
             d.WriteFile("PLAYERS.QZT", b);
         },
         set("Value19=1"), 1, "56074 bytes, not a whole number of 18688-byte records (its 3 whole records are 56064 bytes)"},
        {"a symbolic link",
         [&original](ScratchDir& d) {
             d.WriteFile("REAL.QZT", original);
             // The link's target is a sound player file in the same directory, so the link alone
             // is the ground for refusal.
             fs::create_symlink("REAL.QZT", d.Path() / "PLAYERS.QZT");
         },
         set("Value19=1"), 77, "PLAYERS.QZT is a symbolic link, not a regular file"},
        {"a FIFO", [](ScratchDir& d) { ASSERT_EQ(::mkfifo((d.Path() / "PLAYERS.QZT").c_str(), 0600), 0); }, set("Value19=1"), 77,
         "not a regular file"},
        {"a second name",
         [&original](ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", original);
             // Both names now lead to the same file, and its link count is 2.
             fs::create_hard_link(d.Path() / "PLAYERS.QZT", d.Path() / "OTHER.QZT");
         },
         set("Value19=1"), 77, "has 2 hard links"},
        {"a backup a finished-conversion record covers",
         [&original](ScratchDir& d) {
             d.WriteFile("PLAYERS.BAK", original);
             // WriteFinishedRecord takes no directory, so the scratch directory is entered first.
             d.Enter();
             finished::FinishedRecord record;
             record.Tool = platform::BoundedText<15>("plyconva");
             record.Records = 3;
             // Both sizes are 56064 bytes, the size of the PLAYERS.BAK written above, so the
             // record fits the file it covers.
             record.Original.Size = record.Converted.Size = 3 * RecordSize;
             // An ASSERT inside a lambda leaves just the lambda. The case would carry on after a
             // failure here, with the failure already counted.
             ASSERT_TRUE(finished::WriteFinishedRecord(record).Made());
         },
         {"--record", "1", "--set", "Value19=1", "PLAYERS.BAK"}, 77, "PLAYERS.BAK is the finished conversion"},
        {"an unfinished edit standing",
         [&original](ScratchDir& d) {
             d.WriteFile("PLAYERS.QZT", original);
             // A real edit makes the undo file, so everything in it but the state byte is as
             // plyedit writes it.
             ASSERT_EQ(Edit(d.Path(), {"--record", "0", "--set", "Value19=1", "PLAYERS.QZT"}).Status, 0);
             // The state byte after the title line, set back to unfinished.
             Bytes undo = d.ReadFile(UndoName);
             // The title line fills bytes 0 to 17, which puts the state at 18. The file is still
             // read as whole after this change, and the answer is "did not finish", not that of a
             // torn file.
             undo[18] = 'U';
             d.WriteFile(UndoName, undo);
         },
         set("Value19=1"), 77, "did not finish; nothing was touched. Run plyedit --undo PLAYERS.QZT first"},
        {"no such file", [](ScratchDir&) {}, set("Value19=1"), 1, "cannot open PLAYERS.QZT"},
        {"a converted file without --layout", convertedA, set("Value19=1"), 78,
         "PLAYERS.QZT is in layout A (what plyconva writes: its records carry that layout's signature); without "
         "--layout, plyedit would write at the source layout's offsets. Give --layout a, or --force"},
        {"--layout source on a converted file", convertedB, inLayout("source", "Value19=1"), 78,
         "PLAYERS.QZT is in layout B (what plyconvb writes: its records carry that layout's signature); --layout "
         "source would write at the source layout's offsets. Give --layout b"},
        {"--layout b on layout A", convertedA, inLayout("b", "Value19=1"), 78,
         "PLAYERS.QZT's records do not carry layout B's signature (they carry layout A's); --layout b would write at "
         "layout B's offsets"},
        {"--layout a on a source file", plain, inLayout("a", "Value19=1"), 78,
         "PLAYERS.QZT's records do not carry layout A's signature; --layout a would write at layout A's offsets"},
        {"an edit that would leave layout A looking unconverted",
         [&](ScratchDir& d) {
             Bytes b = convertedBytes(Tool::A);
             // Value2 starts at byte 2 of a record, and the XOR changes the byte whatever it held.
             // One such change is still accepted, as the test after this one shows; here it comes
             // first, so that the edit of Code509 is the step too far.
             b[RecordSize + 2] ^= 0x40;  // record 1's Value2, mended already
             d.WriteFile("PLAYERS.QZT", b);
         },
         inLayout("a", "FirstTable[1].Code509=9"), 78,
         "after this edit PLAYERS.QZT would no longer show layout A: a conversion would take it for a source file"},
        {"an edit that clears the one proof of layout A",
         [](ScratchDir& d) {
             // Nearly everything is zero, so the records offer little that could tell the layouts
             // apart.
             Bytes b(2 * RecordSize, 0);  // a new player's records, Value2 alone, as plyconva writes them
             b[2] = 7;
             // Byte 2 of the record and byte 2 of SourceHead now both hold 7. The edit in this
             // case clears SourceHead, leaving 7 against 0, and with that the last sign of layout
             // A would go.
             b[offsetof(records::DiskRecordA, SourceHead) + 2] = 7;
             b[RecordSize] = 1;
             d.WriteFile("PLAYERS.QZT", b);
         },
         {"--layout", "a", "--record", "0", "--set", "SourceHead=00000000000000000000", "PLAYERS.QZT"}, 78,
         "after this edit PLAYERS.QZT would no longer show layout A"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        c.Make(dir);
        // A FIFO is not read: reading one waits for a writer.
        const bool fifo = fs::is_fifo(fs::symlink_status(dir.Path() / "PLAYERS.QZT"));
        // For a FIFO the snapshot is the list of names alone. The kind is asked for without
        // following links, so the symbolic link case is not mistaken for its target, and a missing
        // PLAYERS.QZT simply counts as no FIFO.
        const auto snapshot = [&dir, fifo] { return fifo ? Snapshot{Entries(dir.Path()), {}, {}} : Take(dir.Path()); };
        const Snapshot before = snapshot();
        const ChildResult r = Edit(dir.Path(), c.Arguments);
        EXPECT_EQ(r.Status, c.Status) << r.Errors;
        // A part of the message is enough; the cases hold just the words that tell one refusal
        // from another.
        EXPECT_NE(r.Errors.find(c.Says), std::string::npos) << r.Errors;
        // A refusal speaks on standard error alone, so a script reading standard output sees no
        // half-reported edit.
        EXPECT_EQ(r.Output, "");
        EXPECT_EQ(snapshot(), before);
    }
}

// --force edits a converted file at the offsets named all the same, saying
// so; an edit in the file's own layout that breaks a record's signature is
// made, and said on standard error, and the file stays known as converted.
TEST(Plyedit, AnotherLayoutIsEditedOnlyWhenForcedAndABrokenSignatureIsSaid) {
    // Two directories start from the same converted bytes: one for the forced edit at foreign
    // offsets, one for edits in the file's own layout.
    const auto sources = SampleRecords(3);
    const Bytes converted = ExpectedOutput(Tool::A, sources);
    {
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", converted);
        const ChildResult r = Edit(dir.Path(), {"--force", "--record", "1", "--set", "SecondTable[1].Code471=3", "PLAYERS.QZT"});
        ASSERT_EQ(r.Status, 0) << r.Errors;
        EXPECT_NE(r.Errors.find("would write at the source layout's offsets. Give --layout a; --force: editing all the same"),
                  std::string::npos)
            << r.Errors;
        Bytes expected = converted;
        // The offset is worked out with the source entry sizes although the file is in layout A,
        // so the 3 lands on whatever layout A keeps at that byte. That is what the message on
        // standard error announces.
        expected[RecordSize + Second(1, offsetof(SourceEntry2, Code471))] = 3;  // the source layout's offset
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), expected);
    }
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", converted);
    // The quiet half of the pair: a field outside the signature gives no message, so the one
    // expected below comes from Value2 and not from --layout a.
    const ChildResult quiet = Edit(dir.Path(), {"--layout", "a", "--record", "1", "--set", "Value19=7", "PLAYERS.QZT"});
    ASSERT_EQ(quiet.Status, 0) << quiet.Errors;
    EXPECT_EQ(quiet.Errors, "") << "Value19 is no part of the signature";
    // Value2 belongs to the signature. The edit is made with status 0 all the same, because the
    // rest of the signature still marks the file as converted.
    const ChildResult mended = Edit(dir.Path(), {"--layout", "a", "--record", "1", "--set", "Value2=5", "PLAYERS.QZT"});
    ASSERT_EQ(mended.Status, 0) << mended.Errors;
    EXPECT_EQ(mended.Errors,
              "plyedit: record 1 no longer carries layout A's whole signature (the edit changes what plyconva writes "
              "there); the conversions still know PLAYERS.QZT as layout A by the rest of it\n");
    // A converter proves the last claim of that message: it refuses the file with 65 where a file
    // taken for a source file would be converted a second time.
    const ChildResult run = RunTool(Tool::A, dir.Path());
    EXPECT_EQ(run.Status, 65) << run.Output;
}

TEST(Plyedit, AnotherRunInTheDirectoryKeepsTheEditOut) {
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(1)));
    // The lock is on the directory itself, so a descriptor of the directory is needed, and it must
    // stay open until both runs are over.
    const int held = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // LOCK_NB makes a directory that is already held fail the test at once instead of hanging it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const Snapshot before = Take(dir.Path());
    const ChildResult r = Edit(dir.Path(), {"--record", "0", "--set", "Value19=1", "PLAYERS.QZT"});
    // There is no undo file here, and without the lock the answer would be status 1, "there is no
    // edit to undo". The 75 shows that the lock is asked for before the undo file is looked up.
    const ChildResult undo = Edit(dir.Path(), {"--undo", "PLAYERS.QZT"});
    ::close(held);
    EXPECT_EQ(r.Status, 75) << r.Errors;
    EXPECT_NE(r.Errors.find("another run (a conversion or an edit) holds this directory"), std::string::npos);
    EXPECT_EQ(undo.Status, 75) << undo.Errors;
    EXPECT_EQ(Take(dir.Path()), before);
}

// The working directory and the player file's directory differ here, which separates the two
// places an undo file could go.
TEST(Plyedit, AFileInAnotherDirectoryIsEditedThere) {
    ScratchDir dir;
    fs::create_directory(dir.Path() / "players");
    const Bytes original = StoredBytes(SampleRecords(2));
    ScratchDir::WriteFileAt(dir.Path() / "players" / "PLAYERS.QZT", original);
    const ChildResult r = Edit(dir.Path(), {"--record", "0", "--set", "Byte84=9", "players/PLAYERS.QZT"});
    ASSERT_EQ(r.Status, 0) << r.Errors;
    EXPECT_TRUE(fs::exists(dir.Path() / "players" / UndoName));
    // The printed command repeats the path as it was given, so it works when typed in the same
    // working directory.
    EXPECT_NE(r.Output.find("plyedit --undo players/PLAYERS.QZT"), std::string::npos) << r.Output;
    // The undo must look beside the player file too; a search in the working directory would find
    // nothing and give 1.
    EXPECT_EQ(Edit(dir.Path(), {"--undo", "players/PLAYERS.QZT"}).Status, 0);
    EXPECT_EQ(Entries(dir.Path() / "players"), std::vector<std::string>{"PLAYERS.QZT"});
}

// What --undo finds, and whether it may put the record back.
struct UndoCase {
    const char* What;
    // Runs after the edit has finished and before the snapshot, so the refused undo must leave
    // this altered state alone.
    std::function<void(ScratchDir&)> After;  // done to the directory after the edit
    int Status;
    std::string Says;
};

// Each case goes through the undo twice: plain, which must refuse and change nothing, then with
// --force, which gives up the undo but still leaves the player file as found.
TEST(Plyedit, UndoRefusesAFileChangedSinceAndForceOnlyRemovesItsUndoFile) {
    const Bytes original = StoredBytes(SampleRecords(3));
    // Makes a step that flips one bit at a given byte of the file. Size and file identity stay the
    // same, so the undo can notice it by the contents alone.
    const auto rewrite = [](std::size_t at) {
        return [at](ScratchDir& d) {
            Bytes b = d.ReadFile("PLAYERS.QZT");
            b[at] ^= 1;
            // Written in place: the same file, other bytes.
            std::FILE* f = std::fopen((d.Path() / "PLAYERS.QZT").c_str(), "r+b");
            // Moves to the byte and overwrites it in place; WriteFile is not used because the same
            // file has to remain.
            std::fseek(f, static_cast<long>(at), SEEK_SET);
            std::fputc(b[at], f);
            std::fclose(f);
        };
    };
    // The file has three records and record 1 was edited. Byte 2 * 18688 + 100 = 37476 lies in
    // record 2, and 18688 + 5 = 18693 in record 1, so the two rewrites draw different messages.
    // Cutting to 37376 bytes leaves two whole records, with the edited one intact, and is refused
    // for the size.
    const UndoCase cases[] = {
        {"replaced by a copy",
         [](ScratchDir& d) {
             // The copy is made while the file is there, so it is another file.
             d.WriteFile("COPY.QZT", d.ReadFile("PLAYERS.QZT"));
             // The contents are equal to the last byte, so a comparison of bytes would pass; the
             // refusal has to come from the file being another one.
             fs::rename(d.Path() / "COPY.QZT", d.Path() / "PLAYERS.QZT");
         },
         76, "another file than the one edited"},
        {"another record changed", rewrite(2 * RecordSize + 100), 76, "changed since the edit in records the edit did not touch"},
        {"the edited record changed", rewrite(RecordSize + 5), 76, "record 1 of PLAYERS.QZT was changed since the edit"},
        {"cut short", [](ScratchDir& d) { fs::resize_file(d.Path() / "PLAYERS.QZT", 2 * RecordSize); }, 76, "is 37376 bytes"},
        {"gone", [](ScratchDir& d) { fs::remove(d.Path() / "PLAYERS.QZT"); }, 76, "PLAYERS.QZT is gone"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", original);
        ASSERT_EQ(Edit(dir.Path(), {"--record", "1", "--set", "Value19=1", "PLAYERS.QZT"}).Status, 0);
        c.After(dir);
        const Snapshot before = Take(dir.Path());
        const ChildResult r = Edit(dir.Path(), {"--undo", "PLAYERS.QZT"});
        EXPECT_EQ(r.Status, c.Status) << r.Errors;
        EXPECT_NE(r.Errors.find(c.Says), std::string::npos) << r.Errors;
        // Whatever the reason, the message names the way out, since the undo file stays until an
        // undo or a forced removal.
        EXPECT_NE(r.Errors.find("--undo --force removes plyedit-undo.rec"), std::string::npos) << r.Errors;
        EXPECT_EQ(Take(dir.Path()), before);
        // --force removes the undo file and nothing else.
        Snapshot without = before;
        // Names, Contents and Times run side by side, so one index serves the three. The name is
        // there to be found because the edit above was asserted to succeed.
        const auto at = std::find(without.Names.begin(), without.Names.end(), UndoName) - without.Names.begin();
        without.Names.erase(without.Names.begin() + at);
        without.Contents.erase(without.Contents.begin() + at);
        without.Times.erase(without.Times.begin() + at);
        const ChildResult forced = Edit(dir.Path(), {"--undo", "--force", "PLAYERS.QZT"});
        EXPECT_EQ(forced.Status, 0) << forced.Errors;
        // The expected state is the snapshot less one entry. In the "gone" case that means the
        // player file stays missing and is not made anew.
        EXPECT_EQ(Take(dir.Path()), without);
    }
}

// Two undo calls with nothing to put back: with no undo file the answer is 1, while with a torn
// one the file is cleared away and the answer is 0.
TEST(Plyedit, UndoWithNothingToUndoOrATornUndoFile) {
    ScratchDir dir;
    const Bytes original = StoredBytes(SampleRecords(2));
    dir.WriteFile("PLAYERS.QZT", original);
    ChildResult r = Edit(dir.Path(), {"--undo", "PLAYERS.QZT"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Errors.find("there is no edit to undo"), std::string::npos) << r.Errors;
    // An undo file cut short while it was written: its edit never began.
    ASSERT_EQ(Edit(dir.Path(), {"--record", "1", "--set", "Value19=1", "PLAYERS.QZT"}).Status, 0);
    Bytes undo = dir.ReadFile(UndoName);
    // Half the length leaves a file that begins properly and then breaks off.
    undo.resize(undo.size() / 2);
    dir.WriteFile(UndoName, undo);
    // The undo file is written before the record is touched, so a torn one goes with an unedited
    // player file. The real edit above changed it, hence the original bytes are put back.
    dir.WriteFile("PLAYERS.QZT", original);
    // Both tools pass it over; the next edit replaces it.
    EXPECT_EQ(RunTool(Tool::A, dir.Path(), {"--check"}).Status, 0);
    // Status 0, for the directory ends up as it was before the edit: the torn file is removed and
    // the player file is left alone.
    r = Edit(dir.Path(), {"--undo", "PLAYERS.QZT"});
    EXPECT_EQ(r.Status, 0) << r.Errors;
    EXPECT_NE(r.Output.find("its edit never began"), std::string::npos) << r.Output;
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"PLAYERS.QZT"});
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
}

// Takes one real undo file through three states by its byte 18. U and R both count as not finished
// and stop the converters; F lets them run.
TEST(Plyedit, TheConvertersRefuseAnUnfinishedEditAndRunBesideAFinishedOne) {
    const Bytes original = StoredBytes(SampleRecords(2));
    for (const Tool tool : {Tool::A, Tool::B}) {
        SCOPED_TRACE(ProgramName(tool));
        ScratchDir dir;
        dir.WriteFile("PLAYERS.QZT", original);
        ASSERT_EQ(Edit(dir.Path(), {"--record", "1", "--set", "Value19=1", "PLAYERS.QZT"}).Status, 0);
        Bytes undo = dir.ReadFile(UndoName);
        for (const char state : {'U', 'R'}) {
            undo[18] = static_cast<unsigned char>(state);
            dir.WriteFile(UndoName, undo);
            const Snapshot before = Take(dir.Path());
            // The empty list is a plain conversion. --check and --finish-swap are refused as well,
            // so a converter looks at the undo file before it turns to the work asked for.
            for (const auto& arguments : {std::vector<std::string>{}, {"--check"}, {"--finish-swap"}}) {
                const ChildResult r = RunTool(tool, dir.Path(), arguments);
                EXPECT_EQ(r.Status, 77) << r.Output;
                // Standard output carries the bare finding and standard error the command that
                // settles it, so each is checked on its own stream.
                EXPECT_EQ(r.Output, "plyedit-undo.rec: the edit of PLAYERS.QZT did not finish\n");
                EXPECT_NE(r.Errors.find("Run plyedit --undo PLAYERS.QZT"), std::string::npos) << r.Errors;
                EXPECT_EQ(Take(dir.Path()), before);
            }
        }
        // Finished, the tools run beside it; it stays.
        undo[18] = 'F';
        dir.WriteFile(UndoName, undo);
        // A full conversion this time, not a check, so the player file is really replaced while
        // the undo file stands beside it.
        const ChildResult r = RunTool(tool, dir.Path());
        EXPECT_EQ(r.Status, 0) << r.Output;
        EXPECT_TRUE(dir.Exists(UndoName));
        // The conversion replaced the file: the edit can no longer be undone.
        EXPECT_EQ(Edit(dir.Path(), {"--undo", "PLAYERS.QZT"}).Status, 76);
    }
}

// A conversion's swap stopped beside the player file: a new edit or undo of
// PLAYERS.QZT is refused with nothing changed, naming the tool and the step
// that settles the swap (a dry run shows the edit and says so); once that
// step is taken, plyedit edits again. The undo of an unfinished edit still
// runs there: it only puts back the bytes from before it.
TEST(Plyedit, BesideAStoppedSwapANewEditOrUndoWaitsForTheToolItNames) {
    const auto sources = SampleRecords(2);
    const Bytes original = StoredBytes(sources);
    const std::vector<std::string> edit{"--record", "1", "--set", "Value19=1", "PLAYERS.QZT"};
    // The value differs from the 1 already stored, so this edit would change the file if it were
    // let through.
    const std::vector<std::string> next{"--record", "1", "--set", "Value19=3", "PLAYERS.QZT"};
    const std::vector<std::string> undo{"--undo", "PLAYERS.QZT"};
    // The tool killed by its interpreter: before the delete, or before the rename.
    const std::string killAt = "[ \"$2\" = %s ] && { kill -9 $PPID; exit 1; }\nexec '" +
                               (BinDirectory() / "command.com").string() + "' \"$@\"";
    for (const Tool tool : {Tool::A, Tool::B}) {
        const std::string name = ProgramName(tool);
        // Killed at "del", the tool leaves PLAYERS.QZT in place. Killed at "ren", the delete has
        // been done and no PLAYERS.QZT is there. The two stops need different ways out.
        for (const char* step : {"del", "ren"}) {
            SCOPED_TRACE(name + " killed at its " + step);
            ScratchDir dir;
            // The planted interpreter lives in a directory of its own, so it does not appear in
            // the snapshots of the player directory.
            ScratchDir bin;
            dir.WriteFile("PLAYERS.QZT", original);
            ASSERT_EQ(Edit(dir.Path(), edit).Status, 0);  // a finished edit, undoable
            std::string script = killAt;
            // Puts the step in place of the one %s in the script.
            script.replace(script.find("%s"), 2, step);
            PlantInterpreter(bin.Path(), script);
            ASSERT_NE(RunTool(tool, dir.Path(), {}, bin.Path().string()).Status, 0);
            // Waits for the killed run to let go of the directory. A plyedit started while it is
            // still held would answer 75, and the test expects 77.
            AwaitDirectoryFree(dir.Path());
            ASSERT_TRUE(dir.Exists("plyconv-finished.rec"));
            const bool gone = std::string(step) == "ren";
            // The message is compared whole. Example for plyconva stopped at "del": "Run plyconva
            // --check, then plyconva, first"; stopped at "ren": "Run plyconva --finish-swap
            // first".
            const std::string says = "plyedit: PLAYERS.QZT is covered by plyconv-finished.rec: the swap of a conversion by " +
                                     name + " stopped here; nothing was touched. Run " +
                                     (gone ? name + " --finish-swap" : name + " --check, then " + name + ",") + " first\n";
            const Snapshot before = Take(dir.Path());
            // With the player file deleted there is nothing for a new edit to open, so just the
            // undo is tried at that stop.
            for (const auto& arguments : gone ? std::vector<std::vector<std::string>>{undo}
                                              : std::vector<std::vector<std::string>>{next, undo}) {
                SCOPED_TRACE(arguments[0]);
                const ChildResult r = Edit(dir.Path(), arguments);
                EXPECT_EQ(r.Status, 77) << r.Errors;
                EXPECT_EQ(r.Errors, says);
                EXPECT_EQ(r.Output, "");
                EXPECT_EQ(Take(dir.Path()), before);
            }
            if (!gone) {
                // The dry run is the refused edit with one option put in front. It succeeds,
                // because it writes nothing, but warns on standard error that the real edit would
                // be refused.
                std::vector<std::string> dry{"--dry-run"};
                dry.insert(dry.end(), next.begin(), next.end());
                const ChildResult r = Edit(dir.Path(), dry);
                EXPECT_EQ(r.Status, 0) << r.Errors;
                EXPECT_NE(r.Errors.find("without --dry-run the edit is refused: run " + name + " --check, then " + name +
                                        ", first"),
                          std::string::npos)
                    << r.Errors;
                EXPECT_NE(r.Output.find("dry run: PLAYERS.QZT is unchanged"), std::string::npos) << r.Output;
                EXPECT_EQ(Take(dir.Path()), before);
                // First half of the advice in the message: the check has to pass before the
                // conversion is run again.
                EXPECT_EQ(RunTool(tool, dir.Path(), {"--check"}).Status, 0);
            }
            // The step named settles the swap; plyedit edits again.
            const ChildResult settled = RunTool(tool, dir.Path(), gone ? std::vector<std::string>{"--finish-swap"}
                                                                       : std::vector<std::string>{});
            ASSERT_EQ(settled.Status, 0) << settled.Output << settled.Errors;
            EXPECT_FALSE(dir.Exists("plyconv-finished.rec"));
            // PLAYERS.QZT is now in the layout of the tool that settled the swap, so the edit must
            // name that layout or be refused with 78. The undo file of the first edit still stands
            // and does not get in the way, as that edit was finished.
            const ChildResult again =
                Edit(dir.Path(), {"--layout", tool == Tool::A ? "a" : "b", "--record", "1", "--set", "Value19=2", "PLAYERS.QZT"});
            EXPECT_EQ(again.Status, 0) << again.Errors;
        }
        // An unfinished edit beside a stopped swap: its --undo puts the bytes back.
        ScratchDir dir;
        ScratchDir bin;
        dir.WriteFile("PLAYERS.QZT", original);
        ASSERT_EQ(Edit(dir.Path(), edit).Status, 0);
        std::string script = killAt;
        // Stopped before the delete, so the edited PLAYERS.QZT is still there for the undo to
        // mend.
        script.replace(script.find("%s"), 2, "del");
        PlantInterpreter(bin.Path(), script);
        ASSERT_NE(RunTool(tool, dir.Path(), {}, bin.Path().string()).Status, 0);
        AwaitDirectoryFree(dir.Path());
        ASSERT_TRUE(dir.Exists("plyconv-finished.rec"));
        Bytes undoFile = dir.ReadFile(UndoName);
        // Set after the conversion was stopped, not before: with an unfinished edit in the
        // directory the converter would refuse with 77 and no swap would begin.
        undoFile[18] = 'U';
        dir.WriteFile(UndoName, undoFile);
        // The converter waits for the edit to be undone, so if plyedit in turn waited for the
        // converter neither could go on. That is why the undo of an unfinished edit has to run
        // here.
        EXPECT_EQ(RunTool(tool, dir.Path(), {"--check"}).Status, 77);
        const ChildResult r = Edit(dir.Path(), undo);
        EXPECT_EQ(r.Status, 0) << r.Errors;
        // The finished edit had stored Value19=1, and that is gone too: the file is back to its
        // bytes from before the edit.
        EXPECT_EQ(dir.ReadFile("PLAYERS.QZT"), original);
        EXPECT_FALSE(dir.Exists(UndoName));
    }
}

TEST(Plyedit, AnUntrustedUndoFileStopsEveryRun) {
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(SampleRecords(1)));
    ASSERT_EQ(Edit(dir.Path(), {"--record", "0", "--set", "Value19=1", "PLAYERS.QZT"}).Status, 0);
    // 0666 lets group and others write the file. Its contents remain as plyedit wrote them, so the
    // permissions alone are the ground for refusal.
    ASSERT_EQ(::chmod((dir.Path() / UndoName).c_str(), 0666), 0);
    // Taken after the chmod, so the snapshot already holds the altered undo file.
    const Snapshot before = Take(dir.Path());
    const ChildResult tool = RunTool(Tool::A, dir.Path(), {"--check"});
    EXPECT_EQ(tool.Status, 77);
    EXPECT_EQ(tool.Output, "plyedit-undo.rec may be written by other users\n");
    // Both the undo, which would read the file, and a new edit, which would replace it, are
    // stopped. The unreadied file therefore has to be dealt with by hand.
    for (const auto& arguments :
         {std::vector<std::string>{"--undo", "PLAYERS.QZT"}, {"--record", "0", "--set", "Value19=2", "PLAYERS.QZT"}}) {
        const ChildResult r = Edit(dir.Path(), arguments);
        EXPECT_EQ(r.Status, 77) << r.Errors;
        EXPECT_NE(r.Errors.find("may be written by other users"), std::string::npos) << r.Errors;
    }
    EXPECT_EQ(Take(dir.Path()), before);
}

// From the finding to the conversion: --check names the field, its byte and
// the command; the command with a value mends it; --check passes; the
// conversion completes; --diff shows the mended code as the conversion left it.
TEST(Plyedit, FromACheckFindingToAFinishedConversion) {
    auto sources = SampleRecords(4);
    // The accepted range is 0..3, so 9 gives --check something to find. The record is the last of
    // four, which makes a wrong record start visible in the byte number.
    sources[3].SecondTable[2].Code471 = 9;
    ScratchDir dir;
    dir.WriteFile("PLAYERS.QZT", StoredBytes(sources));
    const ChildResult check = RunTool(Tool::A, dir.Path(), {"--check"});
    ASSERT_EQ(check.Status, 201);
    // Three whole records come before it: 3 * 18688 = 56064, plus the field's offset in its
    // record.
    const std::string byte = std::to_string(3 * RecordSize + Second(2, offsetof(SourceEntry2, Code471)));
    EXPECT_NE(check.Output.find("record 3, SecondTable[2].Code471 = 9 outside 0..3, byte " + byte + "\n"), std::string::npos)
        << check.Output;
    std::smatch found;
    // Group 2 takes the field name and group 3 the file name from the command that --check prints.
    // The printed value is the range 0..3 and not a number, so the command cannot be run as it
    // stands. The match points into check.Output, which has to live as long as the groups are
    // used.
    ASSERT_TRUE(std::regex_search(check.Output, found, std::regex("  plyedit (--record 3 --set '(SecondTable\\[2\\]\\.Code471)=0\\.\\.3' (PLAYERS\\.QZT))\n")))
        << check.Output;
    // Built from the captured names, so a field name that --check prints but plyedit does not
    // accept would fail here.
    const ChildResult mend = Edit(dir.Path(), {"--record", "3", "--set", found[2].str() + "=2", found[3].str()});
    ASSERT_EQ(mend.Status, 0) << mend.Errors;
    // Reads the very byte the finding named, which ties the number in the message to the place
    // plyedit wrote.
    EXPECT_EQ(dir.ReadFile("PLAYERS.QZT").at(std::stoul(byte)), 2);
    EXPECT_EQ(RunTool(Tool::A, dir.Path(), {"--check"}).Status, 0);
    // --keep-original leaves the file from before the conversion as PLAYERS.OLD, which the
    // comparison below needs as its first side.
    const ChildResult convert = RunTool(Tool::A, dir.Path(), {"--keep-original"});
    ASSERT_EQ(convert.Status, 0) << convert.Output;
    EXPECT_EQ(convert.Output, Swapped);
    ChildOptions options;
    options.WorkingDirectory = dir.Path();
    // Compares record 3, the mended one, across the two layouts; the old file is given first and
    // the converted one second.
    options.Arguments = {"--diff", "--record", "3", "PLAYERS.OLD", "PLAYERS.QZT"};
    const ChildResult diff = RunChild(BinDirectory() / "plyview", options);
    EXPECT_EQ(diff.Status, 0) << diff.Errors;
    EXPECT_NE(diff.Output.find("NEW PLAYERS.QZT: layout A, 4 records\n"), std::string::npos) << diff.Output;
}

}  // namespace
