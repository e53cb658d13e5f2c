#pragma once
// The editor's undo file, seen by the conversion tools: an edit that did
// not finish may have left a torn record in the player file, and only
// "plyedit --undo FILE" puts its bytes back.

namespace run {

// The conversion tools' start, in the player directory: an unfinished edit
// or an undo file that cannot be trusted stops the run with 77, naming
// "plyedit --undo FILE"; nothing is touched. A finished edit's undo file
// and a torn one are passed over.
void RefuseUnfinishedEdit();

}  // namespace run
