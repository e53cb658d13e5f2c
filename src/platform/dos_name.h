#pragma once
// DOS names are case-insensitive: a name is looked up exactly first, then
// ignoring ASCII case within its directory.
#include <string_view>

#include "platform/text.h"

namespace platform {

// The host path for a DOS name: the name itself when an entry has exactly
// that name or no entry matches; otherwise the directory entry whose name
// matches ignoring ASCII case (the smallest such name, so the choice is the
// same in every run). Returns true when an entry was found.
bool ResolveDosName(std::string_view name, PathText& hostPath);

}  // namespace platform
