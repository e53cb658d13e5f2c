#pragma once
// plyedit's command line: the options read into one set of choices, and
// every field and value checked before any file is looked at.
#include <cstdint>
#include <string>
#include <vector>

#include "edit/field_edit.h"
#include "records/record_fields.h"

namespace edit {

struct Setting {
    std::string Name;
    std::string Value;
    FieldTarget Target;
    std::vector<std::uint8_t> Bytes;
};

struct Options {
    records::Layout Layout = records::Layout::Source;
    bool LayoutGiven = false;
    bool DryRun = false;
    bool Force = false;
    bool Undo = false;
    long long Record = -1;
    std::vector<Setting> Sets;
    std::string File;
};

// Reads the command line; --help, --version and a usage error end the program here.
Options ParseArguments(int argc, const char* const* argv);

// Every field and value is checked before any file is looked at.
void CheckSettings(Options& options);

}  // namespace edit
