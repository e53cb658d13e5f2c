#pragma once
// A real network share for one test, made by tests/support/share.sh: a
// server of the script's own on 127.0.0.1 and its share mounted through a
// network client (sshfs, with and without caches, or smbnetfs against
// smbd). Stopped, servers and all, when the object goes.
#include <filesystem>
#include <string>

namespace testing_support {

class NetworkShare {
public:
    NetworkShare() = default;
    ~NetworkShare();
    NetworkShare(const NetworkShare&) = delete;
    NetworkShare& operator=(const NetworkShare&) = delete;

    enum class Start { Mounted, Missing, Failed };
    // Starts the share of that kind ("sshfs", "sshfs-nocache", "smb") with
    // its mount point at mount, exporting exported (by default a directory
    // of the script's own). Missing: this machine lacks what it needs (Why
    // says what); Failed: it has it, and the start went wrong.
    Start Begin(const std::string& kind, const std::filesystem::path& mount,
                const std::filesystem::path& exported = {});

    // The directory of the share, as the client shows it.
    [[nodiscard]] const std::filesystem::path& Directory() const { return directory_; }
    [[nodiscard]] const std::string& Why() const { return why_; }

private:
    std::filesystem::path mount_;
    std::filesystem::path directory_;
    std::string why_;
};

// Whether a test that cannot make its share must fail rather than skip:
// in CI (CI=true), where everything a test needs is installed.
[[nodiscard]] bool SkipIsFailure();

}  // namespace testing_support
