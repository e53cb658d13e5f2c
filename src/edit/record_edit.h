#pragma once
// The edit: the record read, the new values set, the layout checked, the
// undo file made durable and tried, then the record written and the undo
// file marked finished.
#include "edit/edit_options.h"

namespace edit {

[[noreturn]] void Edit(Options& options);

}  // namespace edit
