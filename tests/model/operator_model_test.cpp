// The operator's world as a model: random sequences of the steps an
// operator and the world take in a shared player directory (both tools in
// every mode, plyedit and its undo, kills at any host call, power cuts,
// another user's moves between any two calls), run in-process, each checked
// against what the README says must hold (see operator_model.cpp). Every
// sequence the property has ever shrunk to is kept below as a fixed row.
//
// Seeded and repeatable: the test prints its seed; RC_PARAMS="seed=N" runs
// the same cases again. PLYCONV_MODEL_CASES gives the number of cases (the
// test preset's short run: 2000, 200 under the sanitizers; the long run of
// tools/dev ci: 20000).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include "edit/field_edit.h"
#include "operator_model.h"
#include "records/record_fields.h"

namespace {

using model_test::RunSequence;

// A value in [low, high), spread over the whole range whatever the case's
// size (RapidCheck's ranges grow with it); the size decides the length of
// a sequence alone.
template <class T>
T Pick(T low, T high) {
    // The range excludes high, so Pick(0, 5) gives 0 to 4, and low must be below high. Size 100
    // opens the full range even when the caller runs at a small size. The leading * draws the
    // value, which works only while RapidCheck is running a property or a gen::exec function.
    return *rc::gen::resize(100, rc::gen::inRange<T>(low, high));
}

// PickName draws an index from 0 to 4, so its bound has to change together with the length of this
// list. The list mixes the names of the player file and its copies with those of the two record
// files.
const char* const Names[] = {"PLAYERS.QZT", "PLAYERS.BAK", "PLAYERS.OLD", "plyconv-finished.rec", "plyedit-undo.rec"};

std::string PickName() { return Names[Pick(0, 5)]; }

// The five moves are equally likely; the default branch takes the draw of 4. Copy draws its two
// names independently, so a name may be copied onto itself.
std::string PickMove() {
    switch (Pick(0, 5)) {
        case 0: return "plant " + PickName();
        case 1: return "copy " + PickName() + " " + PickName();
        case 2: return "replace " + PickName();
        case 3: return "remove " + PickName();
        default: return "chmod 666 " + PickName();
    }
}

// Two lower-case digits for the low eight bits, high digit first: 10 gives "0a". Higher bits are
// masked off.
std::string Hex(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    return std::string{digits[(value >> 4) & 15], digits[value & 15]};
}

// plyedit on a field of a layout, with a value its form takes.
std::string PickEdit() {
    static const records::Layout layouts[] = {records::Layout::Source, records::Layout::A, records::Layout::B};
    // The layout is drawn without regard to the steps before it, so a sequence may edit a
    // converted file at another layout's offsets, as one of the fixed rows does.
    const records::Layout layout = layouts[Pick(0, 3)];
    const auto fields = records::LayoutFields(layout);
    // The draw needs a layout with at least one field. The reference points into what fields
    // refers to, so fields has to stay in scope for as long as field is used.
    const records::NamedField& field = fields[Pick<std::size_t>(0, fields.size())];
    std::string value;
    switch (field.Form) {
        case records::FieldForm::Unsigned: {
            // The largest value the field is given: a 2-byte field has (1 << 16) - 1 = 65535, and
            // sizes of 4 and up stop at 32 bits. The arithmetic is in unsigned long long so that
            // top + 1, the excluded bound of the draw below, does not wrap to 0.
            const unsigned long long top = field.Size >= 4 ? 0xFFFFFFFFULL : (1ULL << (8 * field.Size)) - 1;
            value = std::to_string(Pick<unsigned long long>(0, top + 1));
            break;
        }
        case records::FieldForm::Code: {
            records::FieldTarget target;
            std::string problem;
            int low = -128, high = 127;
            // The signed byte range stands when the field does not resolve or has no range of its
            // own; otherwise the value is drawn from the field's declared range. The draw adds 1
            // to high because Pick leaves its upper bound out.
            if (records::ResolveField(layout, field.Name, target, problem) && target.Range != nullptr) {
                low = target.Range->Low;
                high = target.Range->High;
            }
            value = std::to_string(Pick(low, high + 1));
            break;
        }
        case records::FieldForm::Text: {
            // At most eight letters, and at least one byte of the field left over: a field of 4
            // bytes gets 0 to 3 letters, one of 20 bytes gets 0 to 8. A length of 0 produces an
            // empty value after the equals sign.
            const int length = Pick(0, static_cast<int>(std::min<std::size_t>(field.Size - 1, 8)) + 1);
            for (int i = 0; i < length; ++i) value += static_cast<char>('a' + Pick(0, 26));
            break;
        }
        case records::FieldForm::ByteTable:
        case records::FieldForm::Area: {
            // Hex bytes, "_" standing for the space between two.
            const unsigned fill = Pick(0u, 256u);
            // The first byte differs from the rest whatever fill is, since the XOR flips four of
            // its bits. A 3-byte field with fill 0 gives "5a_00_00". An edit that put the bytes at
            // the wrong place would therefore not look the same as a correct one.
            for (std::size_t i = 0; i < field.Size; ++i) value += (i == 0 ? "" : "_") + Hex(i == 0 ? fill ^ 0x5a : fill);
            break;
        }
    }
    std::string line = "plyedit";
    // The source layout is what plyedit takes when no option is given, so it is spelled out in
    // just a quarter of its draws; this tries both ways of asking for it. The other two layouts
    // have to be named.
    if (layout != records::Layout::Source || Pick(0, 4) == 0) {
        line += " --layout " + std::string(records::LayoutKey(layout));
    }
    if (Pick(0, 5) == 0) line += " --dry-run";
    // Record numbers run from 0 to 3 whatever the world holds. In a world with records=1, a draw
    // of 3 names a record that the file does not have, so refusals are tried too.
    line += " --record " + std::to_string(Pick(0, 4)) + " --set " + field.Name + "=" + value;
    return line;
}

// Out of ten draws, two on average are plain conversions, three are edits, and the remaining five
// are split evenly between --keep-original, --force, --check, --finish-swap and an undo. The tool
// is drawn first, even when the step turns out to be plyedit's and does not use it.
std::string PickProgramStep() {
    const std::string tool = Pick(0, 2) == 0 ? "plyconva" : "plyconvb";
    switch (Pick(0, 10)) {
        case 0: case 1: return tool;
        case 2: return tool + " --keep-original";
        case 3: return tool + " --force";
        case 4: {
            // The empty entry stands twice to give a plain --check half of these draws and the two
            // options a quarter each.
            static const char* const with[] = {"", "", " --keep-original", " --force"};
            return tool + " --check" + with[Pick(0, 4)];
        }
        case 5: return tool + " --finish-swap";
        case 6: case 7: case 8: return PickEdit();
        default: return "plyedit --undo";
    }
}

std::string PickStep() {
    // One step in twenty is another user's move and one in twenty a power cut; the other eighteen
    // run a program. Both kinds here happen between two steps, while the ones added further down
    // strike inside a run.
    const int kind = Pick(0, 20);
    if (kind == 0) return "co-user " + PickMove();
    // Eight bits of choice. For example 118 is 64+32+16+4+2, so the changes for bits 1, 2, 4, 5
    // and 6 stay, while 0 drops all changes not yet synced.
    if (kind == 1) return "cut " + std::to_string(Pick(0, 256));
    std::string line = PickProgramStep();
    // The call number runs from 1 to 129. It is drawn before the switch, so it is spent even when
    // the step goes undisturbed.
    const std::string at = " @" + std::to_string(Pick(1, 130));
    // Half of the program steps run undisturbed, which lets a sequence get past its first
    // conversion or edit. Of the rest, power cuts get two draws in ten and the two kinds of kill
    // and the other user's move one each.
    switch (Pick(0, 10)) {
        case 0: line += at + " kill"; break;
        case 1: line += at + " kill-tool"; break;
        case 2: case 3: line += at + " cut " + std::to_string(Pick(0, 256)); break;
        case 4: line += at + " co-user " + PickMove(); break;
        default: break;
    }
    return line;
}

// The set-up line: 1 to 4 records, root or the player file's owner with equal chance, and a sticky
// directory in two worlds out of three.
std::string PickWorld() {
    std::string line = "world records=" + std::to_string(Pick(1, 5)) +
                       " seed=" + std::to_string(Pick(1, 100)) +
                       (Pick(0, 2) == 0 ? " user=0" : " user=1000");
    if (Pick(0, 3) != 0) line += " sticky";
    // A umask takes permission bits away from newly created files. 0222 removes write permission
    // even for the file's owner, 0777 removes everything, and 077 shuts out other users alone. A
    // normal user can thus be unable to reopen a file that his own run created.
    static const char* const masks[] = {" umask=022", " umask=0222", " umask=0777", " umask=077"};
    line += masks[Pick(0, 4)];
    return line;
}

// Prints the steps as quoted, comma-ended C++ strings, ready to paste into a row of Rows. Nothing
// is escaped, so it relies on steps that hold no quotes or backslashes, as is true of the
// generated ones.
std::string Shown(const std::vector<std::string>& steps) {
    std::string out;
    for (const auto& s : steps) out += "    \"" + s + "\",\n";
    return out;
}

TEST(OperatorModel, NoSequenceOfStepsLosesAPlayerOrEndsZeroFalsely) {
    // A copy of RapidCheck's configuration, so the number of cases can be changed for this test
    // alone while the seed from RC_PARAMS is kept.
    rc::detail::TestParams params = rc::detail::configuration().testParams;
    if (const char* cases = std::getenv("PLYCONV_MODEL_CASES")) params.maxSuccess = std::atoi(cases);
    else params.maxSuccess = PLYCONV_MODEL_DEFAULT_CASES;
    // Printed before the first case, so the seed is known even if a case brings the whole test
    // program down.
    std::cout << "operator model: " << params.maxSuccess << " cases, RC_PARAMS=\"seed=" << params.seed
              << "\" repeats them\n";
    rc::detail::TestMetadata metadata;
    metadata.id = "OperatorModel/NoSequenceOfStepsLosesAPlayerOrEndsZeroFalsely";
    const auto result = rc::detail::checkProperty(rc::detail::toProperty([] {
        const std::string world = *rc::gen::exec(&PickWorld);
        // RapidCheck's size grows to 100 by default, and the factor 0.12 keeps a list to about a
        // dozen steps. The scale does not narrow the values inside a step, because Pick sets its
        // own size. An empty list is possible and tests the set-up alone.
        std::vector<std::string> steps = *rc::gen::scale(0.12, rc::gen::container<std::vector<std::string>>(rc::gen::exec(&PickStep)));
        // The world is drawn apart from the list and put in front afterwards. Shrinking can then
        // drop steps from the list but cannot lose the set-up line that RunSequence expects first.
        steps.insert(steps.begin(), world);
        const std::string failure = RunSequence(steps);
        // Logged before the assertion, since a failed assertion ends the case there and the steps
        // would be missing from its report.
        RC_LOG() << Shown(steps);
        RC_ASSERT(failure == std::string());
    }), metadata, params);
    // Success is the one accepted outcome. A failed property, an error or a run that gave up falls
    // through to the report, with the seed that repeats it.
    if (!result.template is<rc::detail::SuccessResult>()) {
        std::ostringstream message;
        rc::detail::printResultMessage(result, message);
        ADD_FAILURE() << message.str() << "\nseed " << params.seed << "; keep the shrunk sequence as a row of FixedRows";
    }
}

// Every sequence the property has shrunk to, replayed as it is.
struct Row {
    // The reason the row is kept. It labels the test's parameter and is shown again when the row
    // fails.
    const char* Shows;
    // The first entry must be the world line, as RunSequence reads the set-up from there.
    std::vector<std::string> Steps;
};

// The @N in a row counts host calls. If a program gains, loses or reorders calls, the same number
// strikes at another point, and the row may pass without reaching the state its text describes.
// After such a change, replay the row with the trace on and adjust N.
const std::vector<Row> Rows = {
    {"an edit, its undo, a check and its run",
     {"world records=2 seed=7 user=1000 sticky", "plyedit --record 1 --set Value19=4660", "plyedit --undo",
      "plyconva --check"}},
    {"--finish-swap with no record standing ends 0 and changes nothing",
     {"world records=4 seed=1 user=1000", "plyconva --force @57 kill",
      "plyconva --finish-swap @1 co-user plant PLAYERS.QZT"}},
    {"a record torn by a kill beside a converted file counts as none",
     {"world records=2 seed=1 user=1000", "plyconva", "plyconva --force @45 kill"}},
    {"another user's plyedit-undo.rec: no clean directory, so no conversion is owed",
     {"world records=1 seed=1 user=1000 sticky", "co-user plant plyedit-undo.rec", "plyconva"}},
    {"a power cut after the unsynced rename: the whole conversion is PLAYERS.BAK, --finish-swap installs it",
     {"world records=2 seed=1 user=1000", "plyconva --keep-original @69 kill", "cut 0"}},
    {"a stopped swap of plyconvb: plyconva's check names plyconvb --finish-swap",
     {"world records=4 seed=1 user=1000", "plyconvb --check --keep-original @64 kill"}},
    {"a power cut in a forced run brings back the record the run before removed",
     {"world records=1 seed=1 user=1000", "plyconva --keep-original", "plyconva --force @22 cut 58"}},
    {"a power cut in an edit brings back the record of the conversion before: --undo still runs",
     {"world records=2 seed=1 user=1000", "plyconvb", "plyedit --layout b --record 0 --set Value19=0 @11 cut 6"}},
    {"the undo file is on disk before the record changes: a power cut after a killed edit",
     {"world records=2 seed=1 user=1000", "plyedit --layout source --record 0 --set RecordIndex=0 @16 kill", "cut 0"}},
    {"a finished edit survives a power cut with its undo file",
     {"world records=4 seed=1 user=1000", "plyconvb", "plyedit --layout b --record 0 --set Value2=0", "cut 0",
      "plyedit --undo"}},
    {"a power cut keeps the record's entry and drops PLAYERS.BAK's: --finish-swap says to convert again",
     {"world records=4 seed=1 user=1000", "plyconvb --force @59 kill", "cut 118"}},
    {"an edit killed at its first call leaves the last edit's undo file, which --undo then runs",
     {"world records=2 seed=1 user=1000", "plyedit --layout source --record 0 --set RecordIndex=0",
      "plyedit --layout source --record 0 --set RecordIndex=0 @1 kill", "plyedit --undo"}},
    {"a dry run killed beside the last edit's undo file changes nothing of it",
     {"world records=1 seed=1 user=1000", "plyedit --layout source --record 0 --set RecordIndex=0",
      "plyedit --layout source --dry-run --record 0 --set RecordIndex=0 @1 kill", "plyedit --undo"}},
    {"a power cut brings back the record a second run removed: --finish-swap installs the first run's conversion",
     {"world records=4 seed=1 user=1000", "plyconvb @64 kill", "plyconvb --keep-original @26 kill", "cut 0"}},
    {"an edit that finds the values there writes nothing and leaves the last edit's undo file",
     {"world records=3 seed=2 user=0", "plyedit --layout source --record 0 --set RecordIndex=0",
      "plyedit --layout source --record 1 --set SecondTable[4].Code471=1 @9 kill", "plyedit --undo"}},
    {"a power cut takes back a killed undo whose mark was not on disk: the edit and its undo file stand",
     {"world records=3 seed=1 user=0", "plyconvb", "plyedit --layout b --record 0 --set Value2=0",
      "plyedit --undo @13 kill", "cut 0"}},
    {"the tool alone killed after the swap, before it removes the record: --finish-swap finds the swap completed",
     {"world records=2 seed=3 user=1000 sticky", "plyconva --keep-original @64 kill-tool", "plyconva --finish-swap"}},
    {"an unfinished edit and another user's PLAYERS.BAK: the advice clears the name, then names --undo",
     {"world records=1 seed=1 user=1000 sticky", "plyedit --layout source --record 0 --set RecordIndex=0 @9 kill",
      "co-user plant PLAYERS.BAK"}},
    {"another user's plyconv-finished.rec in a sticky directory: \"Remove it\", which the operator cannot", {"world records=1 seed=1 user=1000 sticky", "co-user plant plyconv-finished.rec"}},
    {"the README's mend of a converted file, then the tool: the file is converted again",
     {"world records=3 seed=7 user=1000", "plyconva", "plyedit --layout a --record 1 --set Value2=5", "plyconva"}},
    {"plyedit without --layout on a converted file writes at the source layout's offsets", {"world records=3 seed=7 user=1000", "plyconva", "plyedit --record 1 --set Value2=5"}},
    {"a kill of plyconvb as it writes its record: the torn record counts as none, plyconva converts the original",
     {"world records=1 seed=1 user=1000", "plyconvb @42 kill", "plyconva"}},
    {"a conversion as a normal user under umask 0222: PLAYERS.BAK cannot be written after its create", {"world records=1 seed=1 user=1000 umask=0222", "plyconva"}},
    {"an edit under umask 0222: the undo file cannot be marked finished, the edit stays half done", {"world records=1 seed=1 user=1000 umask=0222", "plyedit --record 0 --set Value19=7"}},
    {"a run finds the swap completed and removes the record before the rename is on disk: a power cut leaves "
     "PLAYERS.BAK alone, which no step installs",
     {"world records=4 seed=1 user=1000", "plyconva --check @78 kill", "plyconva", "cut 170"}},
    {"another user's copy of PLAYERS.BAK after a split swap is taken for the completed swap",
     {"world records=3 seed=7 user=1000 sticky", "plyconva @66 kill", "co-user copy PLAYERS.BAK PLAYERS.QZT",
      "co-user chmod 666 PLAYERS.QZT", "plyconva --finish-swap"}},
    {"root's split swap: every run refuses the PLAYERS.BAK it gave the player file's owner and says to remove it",
     {"world records=2 seed=1 user=0", "plyconva @60 kill"}},
    {"root's check and run killed between the delete and the rename: root's --finish-swap installs the PLAYERS.BAK "
     "it gave the player file's owner",
     {"world records=4 seed=1 user=0", "plyconva --check @71 kill"}},
    {"root's swap crossed by another user's PLAYERS.QZT: the check judges the PLAYERS.BAK it gave the owner by the "
     "record, and says to move PLAYERS.QZT away",
     {"world records=2 seed=1 user=0 sticky", "plyconva @59 co-user plant PLAYERS.QZT"}},
    {"another user's copy of the installed conversion as PLAYERS.BAK: removing it loses nothing, PLAYERS.QZT holds "
     "the conversion",
     {"world records=4 seed=1 user=0 sticky", "plyconva @78 kill", "co-user copy PLAYERS.QZT PLAYERS.BAK"}},
    {"root's unfinished edit and another user's PLAYERS.BAK: the check names plyedit --undo first, before the advice "
     "to run as the player file's owner (who cannot read root's undo file)",
     {"world records=4 seed=1 user=0 sticky", "plyconvb @86 kill", "plyedit --layout b --record 1 --set RecordIndex=0 @33 kill",
      "plyconva --check @1 co-user plant PLAYERS.BAK"}},
    {"a power cut keeps the owner and mode a flush made durable: root's installed conversion stays the owner's file", {"world records=1 seed=1 user=0", "plyconva @68 kill", "plyconva --force @50 cut 0"}},
    {"a power cut brings back an edit's unfinished mark beside a file converted since: --undo refuses, --undo --force "
     "removes the undo file alone",
     {"world records=4 seed=1 user=0", "plyconva @1 co-user plant PLAYERS.QZT",
      "plyedit --layout a --record 1 --set RecordIndex=0 @34 kill", "plyconva --force @86 kill", "cut 0"}},
    {"a dry run killed on another user's PLAYERS.QZT planted in a swap: it is still not the player file, "
     "PLAYERS.BAK is", {"world records=1 seed=1 user=0 sticky umask=022", "plyconva @53 co-user plant PLAYERS.QZT",
                        "plyedit --layout a --dry-run --record 1 --set RecordIndex=0 @1 kill"}},
    {"an undo of a torn undo file beside a stopped swap's record only removes it: its edit never began",
     {"world records=2 seed=1 user=0 umask=022", "plyedit --layout source --record 0 --set RecordIndex=0 @11 kill",
      "plyconva @54 kill", "plyedit --undo"}},
    {"another user's copy of PLAYERS.OLD as PLAYERS.QZT in a swap: moving it away loses nothing, PLAYERS.BAK is "
     "the conversion of those bytes", {"world records=2 seed=1 user=0 sticky umask=022",
                                       "plyconva --check --keep-original @62 co-user copy PLAYERS.OLD PLAYERS.QZT"}},
    {"an edit of the original beside a stopped swap's record: the advice installs the conversion of the file "
     "before the edit",
     {"world records=1 seed=1 user=1000", "plyconva @46 kill",
      "plyedit --layout source --record 0 --set RecordIndex=0 @18 kill"}},
    {"an undo beside a stopped swap's record: the advice moves the restored file away",
     {"world records=4 seed=1 user=1000", "plyedit --layout source --record 0 --set RecordIndex=0", "plyconva @64 kill",
      "plyedit --undo @14 kill"}},
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of Row.
// Without it, the parameter would be shown as a dump of the object's bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.Shows; }

// PLYCONV_MODEL_REPLAY="world ...;step;step" replays one sequence, with
// PLYCONV_MODEL_TRACE=1 printing every step and what the programs said.
TEST(OperatorModel, ReplaysTheSequenceGiven) {
    // Unset is the ordinary case, in which the test counts as skipped and not as failed.
    const char* replay = std::getenv("PLYCONV_MODEL_REPLAY");
    if (replay == nullptr) GTEST_SKIP() << "PLYCONV_MODEL_REPLAY is not set";
    std::vector<std::string> steps;
    std::string all(replay);
    // Splits at semicolons. For "a;b", end is 1 and then 3, the text's size, because find's "not
    // found" is larger than that; start becomes 4 and the loop stops. A semicolon at the end adds
    // an empty last step.
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(';', start), all.size());
        steps.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(RunSequence(steps), "");
}

class FixedRows : public ::testing::TestWithParam<Row> {};

TEST_P(FixedRows, HoldAsTheModelSays) {
    // RunSequence returns its complaint as text, so comparing it with "" prints what went wrong.
    // The row's purpose and its steps are added for replaying it.
    EXPECT_EQ(RunSequence(GetParam().Steps), "") << GetParam().Shows << "\n" << Shown(GetParam().Steps);
}

// GoogleTest numbers these tests by their position in Rows, from 0. Adding a new row at the end
// keeps the numbers of the existing ones.
INSTANTIATE_TEST_SUITE_P(Shrunk, FixedRows, ::testing::ValuesIn(Rows));

}  // namespace
