#pragma once
// The player file's directory as the edit and the undo find it: entered,
// locked against other runs, and refused while an unfinished edit or a
// conversion's stopped swap stands in it.
#include <string>

namespace edit {

// The edit works in FILE's directory, on its name there.
std::string EnterDirectory(const std::string& file);

void LockDirectory();

// An unfinished edit (or an undo file that cannot be trusted) stops a new edit.
void RefuseStandingUndo();

// PLAYERS.BAK while a finished-conversion record covers it.
void RefuseCoveredBackup(const std::string& name);

// A new edit or undo of the player file while a conversion's swap stands
// stopped: the record would then take the edited file for another file,
// and what it installs is the conversion of the file before the edit. The
// conversion tool settles the swap first. (An unfinished edit's --undo
// still runs: it only puts back the bytes from before it.) A dry run says
// so and goes on.
void RefuseCoveredPlayer(const std::string& name, bool dryRun);

}  // namespace edit
