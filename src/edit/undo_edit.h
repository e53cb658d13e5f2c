#pragma once
// plyedit --undo: the record put back from the undo file, when the file is
// the one edited and changed by nothing but the edit.
#include "edit/edit_options.h"

namespace edit {

[[noreturn]] void UndoEdit(const Options& options);

}  // namespace edit
