#pragma once
// What the two tools make of a set of player files, pinned once as SHA-256
// digests: the input the tests hand a tool, and the file each tool leaves.
// The end-to-end tests hold what the programs write against these, not
// against the conversions run over again in the test.
#include <span>
#include <string>

namespace pins {

struct PinnedConversion {
    const char* Input;           // what the player file holds
    int SampleRecords;           // for a sample file: its records (make-players FILE COUNT SEED),
    unsigned SampleSeed;         // and its seed, each record's first word 0xBEEF; else 0, 0
    const char* InputSha256;     // of the player file's bytes
    const char* OutputA;         // of the file plyconva converts it to ("" if it does not)
    const char* OutputB;         // of the file plyconvb converts it to ("" if it does not)
};

std::span<const PinnedConversion> PinnedConversions();

// The pin for a player file with these bytes, or nullptr.
const PinnedConversion* FindPin(const std::string& inputSha256);

}  // namespace pins
