#pragma once
// A file system mounted on a directory for one test and unmounted when the
// object goes: a small tmpfs, a read-only view of a directory, or an ext4
// image with blocks kept for root. Mounting needs root (the image also
// mkfs.ext4 and a loop device); each call says whether it worked here, so
// that a test can skip where it cannot.
#include <filesystem>
#include <string>

namespace testing_support {

class ScopedMount {
public:
    ScopedMount() = default;
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    // A tmpfs of `bytes` on target.
    bool Tmpfs(const std::filesystem::path& target, unsigned long long bytes);
    // The directory source, seen read-only at target.
    bool ReadOnlyView(const std::filesystem::path& source, const std::filesystem::path& target);
    // An ext4 file system of `bytes` made in the image file, with `percent`
    // of its blocks kept for root, on target.
    bool Ext4Image(const std::filesystem::path& image, unsigned long long bytes, int percent,
                   const std::filesystem::path& target);

    // Why the last call failed.
    [[nodiscard]] const std::string& Why() const { return why_; }

private:
    bool Failed(const std::string& what);
    std::filesystem::path target_;
    std::string why_;
};

}  // namespace testing_support
