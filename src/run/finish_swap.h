#pragma once
// --finish-swap: completes a conversion that stopped between the delete of
// PLAYERS.QZT and the rename of PLAYERS.BAK (a kill or a power cut in that
// window), once PLAYERS.BAK is shown to be a whole file this tool converted.
#include "run/conversion_run.h"

namespace run {

// With PLAYERS.QZT absent and PLAYERS.BAK present and converted by this
// tool in every record: renames PLAYERS.BAK to PLAYERS.QZT through the
// interpreter and reports as the swap does. Otherwise changes nothing and
// says what it found: 2 when neither file is there, 65 when PLAYERS.BAK
// does not look converted by this tool, 0 when PLAYERS.QZT is there.
[[noreturn]] void FinishSwap(const ConversionTool& tool);

}  // namespace run
