#pragma once
// Programs of the build staged where another user can run them. A test that
// runs a program as another user cannot start it from the build tree, which
// may lie below a directory that user cannot enter (a home of mode 0700):
// the exec fails before the program runs. The named programs and
// command.com are copied into a scratch directory of mode 0755 under the
// temporary directory, removed with this object; put Directory() on PATH.
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace testing_support {

class StagedPrograms {
public:
    // Stages the named programs of the bin directory, and command.com, for user.
    StagedPrograms(unsigned user, const std::vector<std::string>& programs);

    // Empty when the user can run every staged program; else why not, for a skip.
    [[nodiscard]] const std::string& Why() const { return why_; }
    [[nodiscard]] const std::filesystem::path& Directory() const { return dir_.Path(); }
    [[nodiscard]] std::filesystem::path Program(const std::string& name) const { return dir_.Path() / name; }
    // Whether the user can enter the directory: it and every directory above it.
    [[nodiscard]] bool CanEnter(const std::filesystem::path& directory) const;

private:
    unsigned user_;
    ScratchDir dir_;
    std::string why_;
};

// Whether user (with the group of the same number and no other) may reach
// path for mode (access(2)'s R_OK, W_OK, X_OK), asked as that user.
bool UserMay(unsigned user, const std::filesystem::path& path, int mode);

}  // namespace testing_support
