#pragma once
// A file's permission bits, and the test process's umask for one scope.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace testing_support {

// The permission bits (and set-id and sticky bits) of the file itself, not
// of what a link names.
inline unsigned ModeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return static_cast<unsigned>(info.st_mode & 07777);
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { (void)::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

}  // namespace testing_support
