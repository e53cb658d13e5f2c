#pragma once
// A fresh scratch directory for one test, removed with everything in it
// afterwards; the process works inside it while the object lives.
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    // Makes the scratch directory the working directory until destruction.
    void Enter();

    void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Writes a file anywhere, replacing what it held.
    static void WriteFileAt(const std::filesystem::path& file, const std::vector<unsigned char>& bytes);
    [[nodiscard]] std::vector<unsigned char> ReadFile(const std::string& name) const;
    // Reads a file anywhere.
    [[nodiscard]] static std::vector<unsigned char> ReadFileAt(const std::filesystem::path& file);
    [[nodiscard]] bool Exists(const std::string& name) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_ = false;
};

}  // namespace testing_support
