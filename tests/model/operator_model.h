#pragma once
// The operator's world as a model: a sequence of steps that an operator and
// the world take in a shared player directory, each written as one line
// (the first line sets the world up), run on both tools and plyedit
// in-process, with the model's expectations checked after every step.
//
//   world records=3 seed=7 user=1000 sticky     the set-up: 1-4 sample records, the operator's uid
//                                               (0: root; the player file belongs to 1000), a sticky
//                                               shared directory or one of the application user's;
//                                               umask=0222 the operator's umask (022 unless given)
//   plyconva [--check] [--keep-original] [--force]   a conversion; with --check, the dry run and
//                                               then the run it predicts
//   plyconvb --finish-swap
//   plyedit [--layout a|b|source] [--dry-run] --record N --set FIELD=VALUE
//   plyedit --undo
//   <any of these> @N kill                      killed at its Nth host call, its interpreter with it
//   <any of these> @N kill-tool                 the tool alone killed at its own Nth call (kill -9):
//                                               an interpreter at work finishes its command
//   <any of these> @N cut S                     a power cut at its Nth host call: of the directory
//                                               changes not yet synced, those whose bit is set in S
//                                               stay; every file holds what it held at its last flush
//   <any of these> @N co-user MOVE              another user's move before its Nth host call
//   co-user MOVE                                the same between two steps
//   cut S                                       a power cut between two steps
//
// MOVE: plant NAME, copy FROM TO, replace NAME, remove NAME, chmod MODE NAME,
// each as uid 1001 under the directory's rules (a move they may not make
// does nothing).
#include <string>
#include <vector>

namespace model_test {

// Runs the sequence; "" when every expectation held, else what failed, with
// the step it failed at and what the programs printed.
std::string RunSequence(const std::vector<std::string>& steps);

}  // namespace model_test
