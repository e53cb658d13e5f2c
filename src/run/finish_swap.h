#pragma once
// --finish-swap: completes a conversion whose swap stopped after the
// finished-conversion record was written (a kill or a power cut between the
// delete and the rename, or before the delete), and installs nothing else.
#include "run/run_names.h"

namespace run {

// With a record of this tool standing and PLAYERS.BAK matching it in size
// and checksum: renames PLAYERS.BAK to PLAYERS.QZT through the interpreter
// (first deleting PLAYERS.QZT when it is still the original) and reports as
// the swap does. With PLAYERS.QZT the conversion already: removes the record,
// 0. Otherwise changes nothing and says what it found: 2 when neither file
// is there, 0 when PLAYERS.QZT is there and no record stands, 65 when
// PLAYERS.BAK is not the recorded conversion, 76 when PLAYERS.QZT is another
// file beside it.
[[noreturn]] void FinishSwap(const ConversionTool& tool);

}  // namespace run
