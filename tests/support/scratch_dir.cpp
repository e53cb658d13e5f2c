/*
 * Makes a uniquely named directory under the system's temporary directory, reads and writes whole
 * files in it, and removes it with its contents at the end. Merely creating the object does not
 * move the process there: Enter does that, and the destructor then goes back.
 */
#include "scratch_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
    // A new directory under a random name: create_directory fails on none that exists.
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("plyconv-test-" + std::to_string(random() % 1000000000U));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
    // Goes back first, so that the process is not left standing in a directory that is about to be
    // removed.
    if (entered_) std::filesystem::current_path(previous_);
    std::error_code ignored;
    // A test may have taken its own rights to the directory away, which would keep the contents
    // from being removed. Errors are ignored here because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Enter() {
    // Only the first call saves the old directory; a second one would otherwise save the scratch
    // directory itself.
    if (!entered_) previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    entered_ = true;
}

void ScratchDir::WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
    WriteFileAt(path_ / name, bytes);
}

void ScratchDir::WriteFileAt(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<unsigned char> ScratchDir::ReadFile(const std::string& name) const { return ReadFileAt(path_ / name); }

std::vector<unsigned char> ScratchDir::ReadFileAt(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchDir::Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

}  // namespace testing_support
