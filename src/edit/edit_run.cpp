/*
 * Clears the write-failure flag, reads the options, then runs either the undo, which never
 * returns, or the edit.
 */
#include "edit/edit_run.h"

#include "edit/edit_lines.h"
#include "edit/edit_options.h"
#include "edit/record_edit.h"
#include "edit/undo_edit.h"

namespace edit {

void RunEdit(int argc, const char* const* argv) {
    WriteFailed = false;
    Options options = ParseArguments(argc, argv);
    if (options.Undo) UndoEdit(options);
    Edit(options);
}

}  // namespace edit
