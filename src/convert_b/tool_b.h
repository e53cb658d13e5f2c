#pragma once
// PLYCONVB as the run takes it: its name, its conversion into its own
// target record, and the reset of that record.
#include "run/run_names.h"

namespace convert_b {

extern const run::ConversionTool ToolB;

}  // namespace convert_b
