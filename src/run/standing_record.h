#pragma once
// A finished-conversion record left standing by an earlier run means its
// swap stopped, or was crossed, after the record was written. Before a run
// touches anything, it judges both files against the record by size and
// checksum (never by device and inode alone: a file's identity may be taken
// by another after a delete) and acts as the state calls for.
#include "host/bounded_text.h"
#include "run/run_names.h"
#include "run/run_state.h"

namespace run {

// Reads the record beside the player file, if any, and judges the files
// into Run.StandingRecord (FileState, Standing).
// A record that cannot be trusted stops the run with 77, one of another
// tool with 65; both change nothing. An unfinished (torn) one was never
// acted on and counts as none.
void JudgeStandingRecord(const ConversionTool& tool);

// For a run that converts (check: false) or its dry run (check: true),
// with a record standing: PLAYERS.QZT the conversion, with no copy of it and
// no file of another owner as PLAYERS.BAK, ends the run (the swap was
// completed; the record is removed); PLAYERS.QZT another file or a copy, or
// such a PLAYERS.BAK beside the conversion, stops it with 76 and the record
// stays; PLAYERS.QZT the original clears the record (not in a dry run) and
// the run converts again; PLAYERS.QZT missing goes on to the count. A dry
// run first reports the state and changes nothing.
void SettleStandingRecord(const ConversionTool& tool, bool check);

// With a record standing and PLAYERS.BAK a Copy of the conversion: stops
// with 76, saying what is where; nothing is changed. --finish-swap, and
// with PLAYERS.QZT missing, a plain run and --check alike.
[[noreturn]] void CopiedBackupStop(const ConversionTool& tool);

// One line on the state, for the dry run's report ("record: ...").
[[nodiscard]] platform::MessageText DescribeStanding();

}  // namespace run
