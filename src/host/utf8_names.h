#pragma once
// File names in UTF-8, the text every program works in, for the C library
// and std::filesystem, which on Windows read a char string in the ANSI code
// page. Each backend converts at this seam; on POSIX a name is its bytes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The path of a name given in UTF-8, and the UTF-8 name of a path.
[[nodiscard]] std::filesystem::path Utf8Path(std::string_view name);
[[nodiscard]] std::string Utf8Name(const std::filesystem::path& path);

// std::fopen of a file named in UTF-8.
[[nodiscard]] std::FILE* OpenUtf8File(const char* name, const char* mode);

}  // namespace platform
