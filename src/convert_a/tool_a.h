#pragma once
// PLYCONVA as the run takes it: its name, its conversion into its own
// target record, and the reset of that record.
#include "run/run_names.h"

namespace convert_a {

extern const run::ConversionTool ToolA;

}  // namespace convert_a
