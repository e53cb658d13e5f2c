/*
 * Reads the editor's undo file once, then either returns so that the caller goes on, or builds a
 * console line and its advice and ends the program through StopRun.
 */
#include "run/unfinished_edit.h"

#include "manual/exit_status.h"
#include "host/bounded_text.h"
#include "host/removal.h"
#include "run/stops.h"
#include "text/quoting.h"
#include "undo/undo_file.h"

namespace run {

using platform::MessageText;
using state::Outcome;
using undo::ReadUndoFile;
using undo::UndoFileName;
using undo::UndoRecord;
using undo::UndoState;

void RefuseUnfinishedEdit() {
    static UndoRecord undo;
    MessageText why;
    const Outcome found = ReadUndoFile(undo, why);
    if (found == Outcome::None || found == Outcome::Torn) return;
    // State is consulted only when the outcome is Found; a found record in any other state falls
    // through to the stop below.
    if (found == Outcome::Found && undo.State == UndoState::Finished) return;
    MessageText line(UndoFileName);
    MessageText advice;
    if (found == Outcome::Untrusted) {
        line.Append(" ").Append(why.View());
        if (platform::MayRemove(UndoFileName)) {
            advice.Append("Nothing was touched. Remove ").Append(UndoFileName).Append(" if you did not make it, and run again.");
        } else {
            advice.Append("Nothing was touched. If you did not make it, ");
            platform::AppendRemovalStep(advice, "remove", UndoFileName);
            advice.Append(", then run again.");
        }
    } else {
        // The line already begins with the undo file's name, hence the leading colon; the edited
        // file's name comes from the record just read.
        line.Append(": the edit of ");
        text::AppendShown(line, undo.File.View());
        line.Append(" did not finish");
        advice.Append("Nothing was touched. Run plyedit --undo ");
        text::AppendShown(advice, undo.File.View());
        advice.Append(" to put back its bytes from before the edit, then run again.");
    }
    // Both branches end here with the same status, and StopRun does not return.
    StopRun(manual::UnsafeFileStatus, line.View(), advice.View());
}

}  // namespace run
