#include "operator_model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "convert_a/convert_a.h"
#include "convert_b/convert_b.h"
#include "edit/field_edit.h"
#include "in_process_edit.h"
#include "in_process_run.h"
#include "model_host.h"
#include "records/record_a.h"
#include "records/record_b.h"
#include "records/record_fields.h"
#include "sample_players.h"
#include "scratch_dir.h"
#include "test_host.h"
#include "tool_runs.h"

namespace model_test {

namespace fs = std::filesystem;
using records::Layout;
using testing_support::Killed;
using testing_support::ProgramExit;
using testing_support::ScopedHost;
using testing_support::ScratchDir;
using tool_runs::RecordSize;
using tool_runs::Tool;

namespace {

// As root the test plays every user: the application's user 1000 owns the
// player file, 1001 is another user of the shared directory. As anyone
// else, the application's user is the test's own and there is no other.
bool AsRoot() { return ::geteuid() == 0; }
uid_t AppUserId() { return AsRoot() ? 1000 : ::geteuid(); }
const uid_t AppUser = AppUserId();
constexpr uid_t CoUser = 1001;
constexpr char Player[] = "PLAYERS.QZT";
constexpr char Backup[] = "PLAYERS.BAK";
constexpr char Old[] = "PLAYERS.OLD";
constexpr char Finished[] = "plyconv-finished.rec";
constexpr char UndoName[] = "plyedit-undo.rec";
constexpr std::size_t UndoStateByte = 18;

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a tool makes of a file read in the source layout, computed here from
// the conversions themselves; nothing when a field is out of range (201) or
// the file is not whole records.
std::optional<Bytes> Converted(Tool tool, const Bytes& file) {
    if (file.empty() || file.size() % RecordSize != 0 || file.size() / RecordSize > 32768) return std::nullopt;
    auto a = std::make_unique<records::DiskRecordA>();
    auto b = std::make_unique<records::PlayerRecordB>();
    auto source = std::make_unique<records::SourcePlayerRecord>();
    std::memset(a.get(), 0, sizeof *a);
    std::memset(b.get(), 0, sizeof *b);
    testing_support::TestHost quiet;
    ScopedHost scoped(quiet);
    Bytes out;
    try {
        for (std::size_t i = 0; i < file.size() / RecordSize; ++i) {
            std::memcpy(source.get(), file.data() + i * RecordSize, RecordSize);
            const unsigned char* image;
            if (tool == Tool::A) {
                convert_a::ConvertPlayerRecord(*source, a->Record);
                a->Record.Top.RecordIndex.Set(static_cast<std::uint16_t>(i));
                std::memcpy(a->SourceHead, source.get(), sizeof a->SourceHead);
                image = reinterpret_cast<const unsigned char*>(a.get());
            } else {
                convert_b::ConvertPlayerRecord(*source, *b);
                b->Top.RecordIndex.Set(static_cast<std::uint16_t>(i));
                image = reinterpret_cast<const unsigned char*>(b.get());
            }
            out.insert(out.end(), image, image + RecordSize);
        }
    } catch (const ProgramExit&) {
        return std::nullopt;
    }
    return out;
}

// The field's bytes for a value, written here from the layout's description
// (not by the editor's encoder): little-endian numbers, a code's byte, a
// text's length and characters with the rest cleared, hex bytes.
bool Encode(const records::NamedField& field, const std::string& value, Bytes& bytes) {
    bytes.assign(field.Size, 0);
    switch (field.Form) {
        case records::FieldForm::Unsigned: {
            const unsigned long long v = std::stoull(value);
            for (std::size_t i = 0; i < field.Size; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
            return true;
        }
        case records::FieldForm::Code: bytes[0] = static_cast<unsigned char>(std::stoi(value)); return true;
        case records::FieldForm::Text:
            if (value.size() + 1 > field.Size) return false;
            bytes[0] = static_cast<unsigned char>(value.size());
            std::memcpy(bytes.data() + 1, value.data(), value.size());
            return true;
        case records::FieldForm::ByteTable:
        case records::FieldForm::Area: {
            std::string digits;
            for (char c : value) {
                if (c != ' ' && c != '_') digits += c;
            }
            if (digits.size() != 2 * field.Size) return false;
            for (std::size_t i = 0; i < field.Size; ++i) {
                bytes[i] = static_cast<unsigned char>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
            }
            return true;
        }
    }
    return false;
}

struct PendingSwap {
    Tool Which;
    Bytes Conversion;
};

struct Model {
    Bytes Content;                  // what PLAYERS.QZT is to hold
    Layout InLayout = Layout::Source;
    std::optional<Bytes> Original;  // what PLAYERS.OLD is to hold
    std::optional<PendingSwap> Pending;  // a whole conversion a stopped swap left to install
    std::optional<Bytes> BeforeEdit;     // the file before the last edit, while its undo file stands
    std::optional<Bytes> Edited;         // the file the last edit made
    bool MustUndo = false;               // an unfinished undo file stands: --undo brings BeforeEdit back
    // The last edit ended 0 (or its file shows it done) and nothing but the
    // operator's own steps that keep it came since: --undo must put it back.
    bool Undoable = false;
};

struct World {
    int Records = 3;
    std::uint32_t Seed = 7;
    uid_t Operator = AppUser;
    bool Sticky = true;
    mode_t Umask = 022;
};

std::optional<World> ReadWorld(const std::vector<std::string>& words) {
    if (words.empty() || words[0] != "world") return std::nullopt;
    World w;
    w.Operator = AppUser;
    w.Sticky = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const auto value = [&](const char* key) { return word.rfind(key, 0) == 0 ? word.substr(std::strlen(key)) : ""; };
        if (!value("records=").empty()) w.Records = std::stoi(value("records="));
        if (!value("seed=").empty()) w.Seed = static_cast<std::uint32_t>(std::stoul(value("seed=")));
        if (!value("user=").empty()) w.Operator = value("user=") == "0" && AsRoot() ? 0 : AppUser;
        if (!value("umask=").empty()) w.Umask = static_cast<mode_t>(std::stoul(value("umask="), nullptr, 8));
        if (word == "sticky") w.Sticky = true;
    }
    return w;
}

class Runner {
public:
    explicit Runner(const World& world) : world_(world) {
        const auto sources = tool_runs::SampleRecords(world.Records, world.Seed);
        model_.Content = tool_runs::StoredBytes(sources);
        foreign_ = tool_runs::StoredBytes(tool_runs::SampleRecords(world.Records, world.Seed + 1000));
        dir_.WriteFile(Player, model_.Content);
        (void)::chown(Path(Player).c_str(), AppUser, AppUser);
        (void)::chmod(Path(Player).c_str(), 0644);
        if (world.Sticky) {
            (void)::chown(dir_.Path().c_str(), 0, 0);
            (void)::chmod(dir_.Path().c_str(), 01777);
        } else {
            (void)::chown(dir_.Path().c_str(), AppUser, AppUser);
            (void)::chmod(dir_.Path().c_str(), 0755);
        }
        dir_.Enter();
        previousUmask_ = ::umask(world.Umask);
        host_ = std::make_unique<ModelHost>(dir_.Path(), world.Operator);
    }
    ~Runner() {
        ::umask(previousUmask_);
        (void)::chmod(dir_.Path().c_str(), 0755);
    }

    // Runs one step; false (with Failure set) when an expectation broke.
    bool Step(const std::string& line);
    // The end of the sequence: the advice is followed from whatever state the
    // steps left until the player file is in place; false when a state
    // refuses without advice that gets out of it.
    bool Settle();

    std::string Failure;
    [[nodiscard]] const std::string& History() const { return history_; }

private:

    struct Event {
        enum Kind { None, Kill, Cut, Move } What = None;
        long At = 0;
        std::uint32_t Choice = 0;
        bool ToolOnly = false;  // the kill falls on the tool's own calls; its interpreter finishes
        std::vector<std::string> Moves;
    };
    struct Ran {
        int Status = -1;
        bool Killed = false;
        std::string Console;
    };

    fs::path Path(const std::string& name) const { return dir_.Path() / name; }
    bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(Path(name))); }
    Bytes Read(const std::string& name) const { return Exists(name) ? ScratchDir::ReadFileAt(Path(name)) : Bytes(); }
    char UndoState() const {
        const Bytes undo = Read(UndoName);
        return !Exists(UndoName) ? '-' : undo.size() > UndoStateByte ? static_cast<char>(undo[UndoStateByte]) : '?';
    }
    // A finished-conversion record the tools act on: a regular file of one
    // link, of the operator, the player file's owner or root, that no one
    // else may write (the co-user's records are foreign bytes anyway), whole
    // to its last line, the seal (a kill or power cut may leave less).
    bool TrustedRecord() const {
        struct stat info {};
        if (::lstat(Path(Finished).c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return false;
        if ((info.st_uid != world_.Operator && info.st_uid != AppUser && info.st_uid != 0) || (info.st_mode & 022) != 0) {
            return false;
        }
        const Bytes text = Read(Finished);
        const std::string tail = "\nseal ";
        return text.size() > tail.size() + 33 && text.back() == '\n' &&
               std::string(text.end() - 33 - static_cast<long>(tail.size()), text.end() - 33) == tail;
    }
    // A file the tools may take for the run's own: regular, one link, the
    // player file's owner's, of the original's mode.
    bool RunsOwn(const std::string& name) const {
        struct stat info {};
        return ::lstat(Path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
               info.st_uid == AppUser && (info.st_mode & 07777) == 0644;
    }
    bool Fail(const std::string& what) {
        Failure = what;
        return false;
    }
    std::string Listing() const;

    Ran RunProgram(const std::vector<std::string>& words, const Event& event);
    std::string Ending(const Ran& ran) const {
        return (ran.Killed ? "(killed" : "(status " + std::to_string(ran.Status)) + ", " + std::to_string(calls_) + " calls)\n";
    }
    void CoUserMove(const std::vector<std::string>& move);
    // After a step whose outcome is not known: where the player file is now,
    // among the contents the step may have left.
    bool Resolve(const std::vector<Bytes>& candidates, std::optional<PendingSwap> conversion, const std::string& ran);
    bool CheckInstalled(const Bytes& expected, const std::string& ran);

    World world_;
    Model model_;
    Bytes foreign_;  // the other user's file
    ScratchDir dir_;
    ScratchDir away_;  // where the operator moves a file out of the directory
    std::unique_ptr<ModelHost> host_;
    mode_t previousUmask_ = 022;
    std::string history_;
    long calls_ = 0;  // the host calls of the last run
    std::vector<PendingSwap> known_;  // every conversion a step of the sequence may have made
    // Where the README's recovery finds the player file, by the step that
    // brings it back: in place, plyedit --undo, --finish-swap, or PLAYERS.OLD
    // moved back ("Going back to the original").
    enum class Recovery { InPlace, Undo, FinishSwap, FromOld } recovery_ = Recovery::InPlace;
    std::string lastConsole_;  // what the last run printed, and how it ended
    int lastStatus_ = 0;
};

std::string Runner::Listing() const {
    std::string out;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        out += entry.path().filename().string() + "(" + std::to_string(info.st_size) + " bytes, uid " +
               std::to_string(info.st_uid) + ", mode " + std::to_string((info.st_mode >> 6) & 7) +
               std::to_string((info.st_mode >> 3) & 7) + std::to_string(info.st_mode & 7) +
               (entry.path().filename() == UndoName ? std::string(", state ") + UndoState() : std::string()) + ") ";
    }
    return out;
}

void Runner::CoUserMove(const std::vector<std::string>& move) {
    if (move.empty()) return;
    if (!AsRoot()) {
        history_ += "(no other user: the test does not run as root)\n";
        return;
    }
    const std::string& what = move[0];
    const auto own = [&](const std::string& name) {
        (void)::chown(Path(name).c_str(), CoUser, CoUser);
        (void)::chmod(Path(name).c_str(), 0644);
    };
    if (what == "plant" && move.size() == 2) {
        if (!Exists(move[1]) && host_->MayCreateIn(CoUser)) {
            dir_.WriteFile(move[1], foreign_);
            own(move[1]);
        }
    } else if (what == "copy" && move.size() == 3) {
        if (Exists(move[1]) && host_->MayOpen(CoUser, move[1], false)) {
            const Bytes bytes = Read(move[1]);
            if (Exists(move[2])) {
                // cp writes into the file that is there.
                if (host_->MayOpen(CoUser, move[2], true)) ScratchDir::WriteFileAt(Path(move[2]), bytes);
            } else if (host_->MayCreateIn(CoUser)) {
                dir_.WriteFile(move[2], bytes);
                own(move[2]);
            }
        }
    } else if (what == "replace" && move.size() == 2) {
        if (host_->MayCreateIn(CoUser) && (!Exists(move[1]) || host_->MayUnlink(CoUser, move[1]))) {
            dir_.WriteFile(".co-user", foreign_);
            own(".co-user");
            fs::rename(Path(".co-user"), Path(move[1]));
        }
    } else if (what == "remove" && move.size() == 2) {
        if (Exists(move[1]) && host_->MayUnlink(CoUser, move[1])) fs::remove(Path(move[1]));
    } else if (what == "chmod" && move.size() == 3) {
        struct stat info {};
        if (::lstat(Path(move[2]).c_str(), &info) == 0 && info.st_uid == CoUser) {
            (void)::chmod(Path(move[2]).c_str(), static_cast<mode_t>(std::stoul(move[1], nullptr, 8)));
        }
    }
    host_->SyncAll();
}

Runner::Ran Runner::RunProgram(const std::vector<std::string>& words, const Event& event) {
    host_->StartRun();
    long calls = 0;
    host_->BeforeCall = [&] {
        if (event.What == Event::Move && ++calls == event.At) CoUserMove(event.Moves);
    };
    if (event.What == Event::Kill || event.What == Event::Cut) {
        host_->Plan.First = event.At;
        host_->Plan.Kill = true;
        host_->PlanCountsInterpreter = !event.ToolOnly;
    }
    std::vector<const char*> arguments;
    for (std::size_t i = 1; i < words.size(); ++i) arguments.push_back(words[i].c_str());
    Ran ran;
    try {
        if (words[0] == "plyedit") {
            ScopedHost scoped(*host_);
            ran.Status = fault_runs::RunEditInProcess(arguments);
        } else {
            ScopedHost scoped(*host_);
            ran.Status = fault_runs::RunInProcess(words[0] == "plyconva" ? Tool::A : Tool::B, arguments);
        }
    } catch (const Killed&) {
        ran.Killed = true;
    }
    host_->BeforeCall = nullptr;
    calls_ = host_->Calls;
    host_->Plan = {};
    host_->CloseLeftOpen();
    if (event.What == Event::Cut && ran.Killed) host_->PowerCut(event.Choice);
    ran.Console = host_->Console;
    lastConsole_ = ran.Console;
    lastStatus_ = ran.Killed ? -1 : ran.Status;
    return ran;
}

// A run that ended 0 having installed a conversion: PLAYERS.QZT is exactly
// it, one link, owned by the player file's owner, with its mode.
bool Runner::CheckInstalled(const Bytes& expected, const std::string& ran) {
    struct stat info {};
    if (::lstat(Path(Player).c_str(), &info) != 0) return Fail("ended 0 without PLAYERS.QZT\n" + ran);
    if (Read(Player) != expected) return Fail("ended 0, but PLAYERS.QZT is not the conversion of the file before it\n" + ran);
    if (info.st_nlink != 1 || info.st_uid != AppUser || (info.st_mode & 07777) != 0644) {
        return Fail("ended 0, but PLAYERS.QZT is not the player file's owner's file of its mode, one link\n" + ran);
    }
    return true;
}

bool Runner::Resolve(const std::vector<Bytes>& candidates, std::optional<PendingSwap> conversion, const std::string& ran) {
    const char undo = UndoState();
    if ((undo == 'U' || undo == 'R') && model_.BeforeEdit) {
        // --undo puts back the file from before the edit.
        model_.MustUndo = true;
        model_.Content = *model_.BeforeEdit;
        recovery_ = Recovery::Undo;
        return true;
    }
    model_.MustUndo = false;
    recovery_ = Recovery::InPlace;
    // What a stopped swap leaves to install: while its record stands, the
    // conversion as PLAYERS.BAK, or as PLAYERS.QZT with the rename not yet
    // on disk.
    std::optional<PendingSwap> pending;
    if (Exists(Finished)) {
        // A power cut may bring back the record of any earlier run.
        std::vector<std::optional<PendingSwap>> swaps(known_.begin(), known_.end());
        swaps.push_back(model_.Pending);
        swaps.push_back(conversion);
        for (const auto& swap : swaps) {
            if (swap && (Read(Backup) == swap->Conversion || Read(Player) == swap->Conversion)) pending = swap;
        }
    }
    model_.Pending = pending;
    if (Exists(Player)) {
        const Bytes now = Read(Player);
        for (const Bytes& candidate : candidates) {
            if (now != candidate) continue;
            for (const auto& swap : {conversion, pending}) {
                if (swap && now == swap->Conversion && now != model_.Content) {
                    model_.InLayout = swap->Which == Tool::A ? Layout::A : Layout::B;
                    model_.BeforeEdit.reset();
                    model_.Edited.reset();
                    model_.Undoable = false;
                }
            }
            model_.Content = now;
            return true;
        }
    }
    if (pending && Read(Backup) == pending->Conversion) {
        recovery_ = Recovery::FinishSwap;
        return true;
    }
    if (model_.Original && Read(Old) == *model_.Original) {
        recovery_ = Recovery::FromOld;
        return true;
    }
    return Fail("the player file is lost: " + Listing() + "\n" + ran);
}


bool Runner::Step(const std::string& line) {
    std::vector<std::string> words = Words(line);
    history_ += "> " + line + "\n";
    if (words.empty()) return true;
    if (words[0] == "co-user") {
        model_.Undoable = false;
        CoUserMove({words.begin() + 1, words.end()});
        return Resolve({model_.Content}, std::nullopt, history_);
    }
    if (words[0] == "cut") {
        host_->PowerCut(static_cast<std::uint32_t>(std::stoul(words.at(1))));
        // A cut may take back an undo or an edit whose last steps were not on disk.
        std::vector<Bytes> candidates{model_.Content};
        if (model_.BeforeEdit) candidates.push_back(*model_.BeforeEdit);
        if (model_.Edited) candidates.push_back(*model_.Edited);
        return Resolve(candidates, std::nullopt, history_);
    }
    Event event;
    const auto at = std::find_if(words.begin(), words.end(), [](const std::string& w) { return w[0] == '@'; });
    if (at != words.end()) {
        event.At = std::stol(at->substr(1));
        const std::vector<std::string> rest(at + 1, words.end());
        if (!rest.empty() && (rest[0] == "kill" || rest[0] == "kill-tool")) event.What = Event::Kill;
        event.ToolOnly = !rest.empty() && rest[0] == "kill-tool";
        if (!rest.empty() && rest[0] == "cut") {
            event.What = Event::Cut;
            event.Choice = static_cast<std::uint32_t>(std::stoul(rest.at(1)));
        }
        if (!rest.empty() && rest[0] == "co-user") {
            event.What = Event::Move;
            event.Moves.assign(rest.begin() + 1, rest.end());
        }
        words.erase(at, words.end());
    }
    const auto flag = [&](const char* f) { return std::find(words.begin(), words.end(), f) != words.end(); };
    const bool quiet = event.What == Event::None;
    if (event.What == Event::Move) model_.Undoable = false;

    if (words[0] == "plyconva" || words[0] == "plyconvb") {
        const Tool tool = words[0] == "plyconva" ? Tool::A : Tool::B;
        const Bytes before = model_.Content;
        const Bytes there = Read(Player);  // what PLAYERS.QZT holds before the step
        const Layout layoutBefore = model_.InLayout;
        const bool finish = flag("--finish-swap");
        const bool force = flag("--force");
        const bool standing = Exists(Finished);
        // Nothing in the directory but the player file, PLAYERS.OLD (without
        // --keep-original) and the operator's own finished undo file.
        bool clean = true;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            const std::string n = entry.path().filename().string();
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            if (n == Player || (n == Old && !flag("--keep-original"))) continue;
            if (n == UndoName && UndoState() == 'F' && info.st_uid == world_.Operator) continue;
            clean = false;
        }
        std::optional<PendingSwap> conversion;
        if (!finish && (layoutBefore == Layout::Source || force)) {
            if (auto c = Converted(tool, before)) {
                conversion = PendingSwap{tool, *c};
                known_.push_back(*conversion);
            }
        }
        int predicted = -1;
        if (flag("--check")) {
            const Ran check = RunProgram(words, {});
            predicted = check.Status;
            history_ += check.Console;
            words.erase(std::remove(words.begin(), words.end(), std::string("--check")), words.end());
        }
        const Ran ran = RunProgram(words, event);
        history_ += ran.Console + Ending(ran);
        if (ran.Killed || ran.Status == 0) model_.Undoable = false;
        if (predicted >= 0 && quiet && ran.Status != predicted) {
            return Fail("--check predicted " + std::to_string(predicted) + ", the run ended " +
                        std::to_string(ran.Status) + "\n" + history_);
        }
        if (!ran.Killed && ran.Status == 0) {
            if (finish && !standing) {
                // No swap stopped halfway: nothing to install, nothing changed.
                if (Read(Player) != before) return Fail("--finish-swap without a record changed PLAYERS.QZT\n" + history_);
                return true;
            }
            if (standing && Read(Player) == before && !Has(ran.Console, "swap was completed")) {
                // A torn record counts as none: nothing installed, nothing changed.
                return Resolve({before}, std::nullopt, history_);
            }
            if (standing) {
                // Installed what the record covers, or found it installed.
                const Bytes now = Read(Player);
                std::optional<PendingSwap> installed;
                std::vector<std::optional<PendingSwap>> swaps(known_.begin(), known_.end());
                swaps.push_back(model_.Pending);
                swaps.push_back(conversion);
                for (const auto& swap : swaps) {
                    if (swap && now == swap->Conversion) installed = swap;
                }
                if (!CheckInstalled(installed ? installed->Conversion : before, history_)) return false;
                if (installed) {
                    model_.Content = installed->Conversion;
                    model_.InLayout = installed->Which == Tool::A ? Layout::A : Layout::B;
                    model_.BeforeEdit.reset();
                    model_.Edited.reset();
                    model_.Undoable = false;
                    if (flag("--keep-original")) model_.Original = before;
                }
                model_.Pending.reset();
                // The record may stay only where this user may not remove it
                // (root's, in a sticky directory) and the advice names who may.
                if (Exists(Finished) && (host_->MayUnlink(world_.Operator, Finished) ||
                                         !Has(ran.Console, "or the administrator remove plyconv-finished.rec"))) {
                    return Fail("ended 0 with the finished-conversion record standing\n" + history_);
                }
                return true;
            }
            if (layoutBefore != Layout::Source && !force) {
                return Fail("a converted file was converted again without --force\n" + history_);
            }
            if (!conversion) return Fail("ended 0 on a file its conversion refuses\n" + history_);
            if (!CheckInstalled(conversion->Conversion, history_)) return false;
            if (flag("--keep-original")) model_.Original = before;
            model_.Content = conversion->Conversion;
            model_.InLayout = tool == Tool::A ? Layout::A : Layout::B;
            model_.BeforeEdit.reset();
            model_.Edited.reset();
                    model_.Undoable = false;
            model_.Pending.reset();
            return true;
        }
        if (!ran.Killed && quiet && !finish && layoutBefore == Layout::Source && clean && conversion &&
            ran.Status != 0) {
            return Fail("a conversion of a source file in a clean directory did not end 0\n" + history_);
        }
        if (!ran.Killed && layoutBefore != Layout::Source && !force && Read(Player) != there && quiet) {
            return Fail("a refused conversion changed PLAYERS.QZT\n" + history_);
        }
        std::vector<Bytes> candidates{before};
        if (conversion) candidates.push_back(conversion->Conversion);
        if (model_.Pending) candidates.push_back(model_.Pending->Conversion);
        return Resolve(candidates, conversion, history_);
    }

    if (words[0] == "plyedit") {
        // Beside a record the tools act on, a new edit or undo of the player
        // file is refused: the conversion settles its swap first. An
        // unfinished edit's undo still runs.
        // (A torn undo file's edit never began: --undo only removes it.)
        const char undoBefore = UndoState();
        const bool covered = TrustedRecord() && (flag("--undo") ? undoBefore == 'F' : undoBefore != 'U' && undoBefore != 'R');
        const Bytes before = model_.Content;
        const Bytes there = Read(Player);
        if (flag("--undo")) {
            words.push_back(Player);
            const Ran ran = RunProgram(words, event);
            history_ += ran.Console + Ending(ran);
            const bool dropped = flag("--force") && Has(ran.Console, "was not changed");
            if (!ran.Killed && ran.Status == 0 && quiet && dropped && Read(Player) != there) {
                return Fail("--undo --force removed the undo file and changed PLAYERS.QZT\n" + history_);
            }
            if (!ran.Killed && ran.Status == 0 && model_.BeforeEdit && quiet && !dropped) {
                if (Read(Player) != *model_.BeforeEdit) return Fail("--undo did not restore the file exactly\n" + history_);
            }
            if (!ran.Killed && quiet && model_.Undoable && there == before && ran.Status != 0 && !covered) {
                return Fail("the last edit ended 0 and nothing changed the file since, but --undo refused\n" + history_);
            }
            if (!ran.Killed && quiet && covered && ran.Status == 0) {
                return Fail("an undo beside a finished-conversion record went through\n" + history_);
            }
            if (!ran.Killed) model_.Undoable = false;
            std::vector<Bytes> candidates{before};
            if (model_.BeforeEdit) candidates.push_back(*model_.BeforeEdit);
            if (model_.Edited) candidates.push_back(*model_.Edited);
            if (!Resolve(candidates, std::nullopt, history_)) return false;
            if (!Exists(UndoName)) {
                model_.BeforeEdit.reset();
                model_.Edited.reset();
            }
                    model_.Undoable = false;
            return true;
        }
        // The edit as the model sees it: the named fields' bytes, nothing else.
        Layout layout = Layout::Source;
        const auto layoutWord = std::find(words.begin(), words.end(), std::string("--layout"));
        if (layoutWord != words.end() && layoutWord + 1 != words.end()) {
            layout = records::ParseLayout(*(layoutWord + 1)).value_or(Layout::Source);
        }
        const auto recordWord = std::find(words.begin(), words.end(), std::string("--record"));
        const std::size_t record = recordWord + 1 < words.end() ? std::stoul(*(recordWord + 1)) : 0;
        Bytes edited = Exists(Player) ? there : before;
        bool encodable = record < edited.size() / RecordSize;
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] != "--set") continue;
            const std::string& set = words[i + 1];
            const auto eq = set.find('=');
            const records::NamedField* field = records::FindField(layout, set.substr(0, eq));
            Bytes bytes;
            if (field == nullptr || !Encode(*field, set.substr(eq + 1), bytes) || !encodable) {
                encodable = false;
                continue;
            }
            std::memcpy(edited.data() + record * RecordSize + field->Offset, bytes.data(), bytes.size());
        }
        const bool wrongLayout = layout != model_.InLayout;
        for (auto& w : words) std::replace(w.begin(), w.end(), '_', ' ');
        words.push_back(Player);
        const bool dryRun = flag("--dry-run");
        if (!dryRun) model_.Undoable = false;
        const Ran ran = RunProgram(words, event);
        history_ += ran.Console + Ending(ran);
        if (!ran.Killed && quiet && covered && !dryRun && ran.Status == 0) {
            return Fail("an edit beside a finished-conversion record went through\n" + history_);
        }
        if (!ran.Killed && quiet) {
            const Bytes now = Read(Player);
            if (wrongLayout && !model_.MustUndo) {
                if (ran.Status == 0 && !dryRun) return Fail("an edit in another layout than the file's went through\n" + history_);
            }
            if (ran.Status == 0 && !dryRun && encodable && now != edited && !model_.MustUndo) {
                return Fail("the edit changed other bytes than the fields it names\n" + history_);
            }
            if ((ran.Status != 0 || dryRun) && now != there && !model_.MustUndo) {
                return Fail("an edit that changed nothing by its status changed PLAYERS.QZT\n" + history_);
            }
        }
        if (!ran.Killed && ran.Status == 0 && !dryRun && !model_.MustUndo && there == before && edited == before) {
            // Nothing written: the last edit's undo file stands as it was.
            return Resolve({before}, std::nullopt, history_);
        }
        if (!ran.Killed && ran.Status == 0 && !dryRun && !model_.MustUndo && there == before) {
            model_.Undoable = edited != before;
            model_.BeforeEdit = before;
            model_.Edited = edited;
            model_.Content = edited;
            return Resolve({edited}, std::nullopt, history_);
        }
        if (ran.Killed) {
            // The undo file is this edit's once it is unfinished or the edit
            // is done; before that the last edit's may still stand.
            const char undo = UndoState();
            if (!dryRun && edited != before && there == before &&
                (undo == 'U' || undo == 'R' || undo == '?' || (Exists(Player) && Read(Player) == edited))) {
                model_.BeforeEdit = before;
                model_.Edited = edited;
            }
            model_.Undoable = false;
        }
        // An edit of a PLAYERS.QZT that is not the player file (another
        // user's, while the conversion waits as PLAYERS.BAK) never makes it one.
        if (there != before) return Resolve({before}, std::nullopt, history_);
        return Resolve({before, edited}, std::nullopt, history_);
    }
    return Fail("a step the model does not know: " + line);
}

bool Runner::Settle() {
    history_ += "-- settling: the advice followed --\n";
    std::string carried;
    int carriedStatus = 0;
    for (int round = 0; round < 8; ++round) {
        const char undo = UndoState();
        const bool unfinished = undo == 'U' || undo == 'R';
        if (!Exists(Finished) && !unfinished && Exists(Player) && Read(Player) == model_.Content) return true;
        if (!Exists(Finished) && undo != 'U' && undo != 'R' && model_.Original && Read(Old) == *model_.Original &&
            model_.InLayout == Layout::Source) {
            // The README's way back to the original: PLAYERS.OLD over PLAYERS.QZT.
            if (Exists(Player) && host_->MayUnlink(world_.Operator, Player)) fs::remove(Path(Player));
            if (!Exists(Player) && host_->MayUnlink(world_.Operator, Old)) fs::rename(Path(Old), Path(Player));
            host_->SyncAll();
            model_.Original.reset();
            continue;
        }
        const Tool tool = model_.Pending ? model_.Pending->Which : model_.InLayout == Layout::B ? Tool::B : Tool::A;
        const std::string name = tool_runs::ProgramName(tool);
        // The advice of the step just followed, or else of a check.
        Ran check;
        const bool checkCarried = !carried.empty();
        if (!carried.empty()) {
            check.Console = carried;
            check.Status = carriedStatus;
            carried.clear();
        } else {
            check = RunProgram({name, "--check"}, {});
            history_ += "> " + name + " --check\n" + check.Console + "(status " + std::to_string(check.Status) + ")\n";
        }
        const std::string& said = check.Console;

        // The player file in place, and the check refuses nothing of the
        // directory (a torn record counts as none; a record beside the
        // original is removed by the next conversion).
        if (!unfinished && Exists(Player) && Read(Player) == model_.Content && check.Status != 76 &&
            check.Status != 77 && !Has(said, "--finish-swap")) {
            return true;
        }
        std::string step;
        if (Has(said, "plyedit --undo")) step = "plyedit --undo";
        // An undo file left of a file since replaced: --undo refuses, and its
        // --force removes the undo file alone.
        if (step.empty() && Has(said, "--undo --force removes")) step = "plyedit --undo --force";
        if (step.empty() && Has(said, "Run the tool as the user who owns") && world_.Operator != AppUser) {
            // The operator becomes the player file's owner, as the advice says.
            history_ += "(from here on as user " + std::to_string(AppUser) + ", as the advice says)\n";
            world_.Operator = AppUser;
            host_->User = AppUser;
            continue;
        }
        // A name the advice says to move or remove: the operator does it
        // where the directory lets them, else the advice cannot be followed.
        // "remove it" and "move it away" name the file the line is about:
        // the first of the directory's names the console mentions.
        std::string it;
        std::size_t first = std::string::npos;
        for (const char* file : {Player, Backup, Old, Finished, UndoName}) {
            const std::size_t at = said.find(file);
            if (at < first) {
                first = at;
                it = file;
            }
        }
        const bool removeIt = Has(said, "emove it") || Has(said, "move it away");
        for (const char* file : {Player, Backup, Old, Finished, UndoName}) {
            const std::string n(file);
            if (!step.empty()) break;
            if (!(Has(said, "Move " + n + " away") || Has(said, "move " + n + " away") || Has(said, "remove " + n) ||
                  Has(said, "Remove " + n) || Has(said, n + " away") || (removeIt && n == it))) {
                continue;
            }
            const Bytes bytes = Read(n);
            // A name with the whole conversion is not the only copy while the
            // other name holds it too as the run's own file: PLAYERS.BAK
            // under a record the tools trust (--finish-swap installs it; it
            // stands for the file it was converted from too), or PLAYERS.QZT
            // (the swap was completed).
            const bool pending = model_.Pending && bytes == model_.Pending->Conversion;
            const bool installable = model_.Pending && TrustedRecord() && Read(Backup) == model_.Pending->Conversion &&
                                     RunsOwn(Backup) &&
                                     (pending || Converted(model_.Pending->Which, bytes) == model_.Pending->Conversion);
            const bool installed = pending && Read(Player) == bytes && RunsOwn(Player);
            if ((n == Player && bytes == model_.Content && !installable) || (n == Backup && pending && !installed)) {
                return Fail("the advice says to remove " + n + ", the only copy of the player file: " + Listing() +
                            "\n" + history_);
            }
            // Advice that names who can (the file's owner, root, the
            // administrator) is followed by them.
            const bool namesWhoCan = Has(said, "that user or root") || Has(said, "administrator") || Has(said, "its owner");
            if (!host_->MayUnlink(world_.Operator, n) && namesWhoCan) {
                history_ += "(the administrator moves " + n + " away, as the advice says)\n";
            } else if (!host_->MayUnlink(world_.Operator, n)) {
                return Fail("the advice says to move " + n + " away, which this user cannot do: " + Listing() + "\n" +
                            history_);
            }
            fs::rename(Path(n), away_.Path() / (n + "." + std::to_string(round)));
            host_->SyncAll();
            step = "moved";
            break;
        }
        if (step.empty() && Has(said, "--finish-swap")) {
            step = (Has(said, "plyconvb --finish-swap") ? "plyconvb" : "plyconva") + std::string(" --finish-swap");
        }
        for (const char* other : {"plyconva", "plyconvb"}) {
            if (step.empty() && (Has(said, "run " + std::string(other) + " to convert it again") ||
                                 Has(said, "run " + std::string(other) + " again"))) {
                step = other;
            }
        }
        // Unless it first clears a name out of the way, the advice names the
        // step the recovery says brings the player file back.
        if (step != "moved" && recovery_ == Recovery::Undo && step != "plyedit --undo") {
            return Fail("plyedit --undo brings the player file back, and the advice does not say so\n" + history_);
        }
        if (step != "moved" && recovery_ == Recovery::FinishSwap && !Has(step, "--finish-swap") &&
            !Has(said, "swap was completed")) {
            return Fail("--finish-swap brings the player file back, and the advice does not say so\n" + history_);
        }
        if (step.empty()) {
            // Nothing refused: the run goes ahead, as the operator would.
            if (check.Status == 0 && Exists(Player)) {
                if (!Step(name)) return false;
                if (!checkCarried && lastStatus_ != 0) {
                    return Fail("--check predicted 0, the run ended " + std::to_string(lastStatus_) + "\n" + history_);
                }
                continue;
            }
            return Fail("refused without advice that gets out of it: " + Listing() + "\n" + history_);
        }
        if (step != "moved") {
            if (!Step(step)) return false;
            if (lastStatus_ != 0) {
                carried = lastConsole_;
                carriedStatus = lastStatus_;
            }
        }
    }
    return Fail("the advice went round in circles: " + Listing() + "\n" + history_);
}

}  // namespace

std::string RunSequence(const std::vector<std::string>& steps) {
    const std::optional<World> world = steps.empty() ? std::nullopt : ReadWorld(Words(steps[0]));
    if (!world) return "the first line is not a world line";
    Runner runner(*world);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        if (!runner.Step(steps[i])) return "at step " + std::to_string(i) + ": " + runner.Failure;
    }
    const bool settled = runner.Settle();
    if (std::getenv("PLYCONV_MODEL_TRACE") != nullptr) std::cerr << runner.History();
    if (!settled) return "at the end: " + runner.Failure;
    return "";
}

}  // namespace model_test
