#pragma once
// DOS names are case-insensitive: a name is looked up exactly first, then
// ignoring ASCII case within its directory.
#include <string_view>

#include "host/file_info.h"
#include "host/bounded_text.h"

namespace platform {

// The host path for a DOS name: the name itself when an entry has exactly
// that name or no entry matches; otherwise the directory entry whose name
// matches ignoring ASCII case (the smallest such name, so the choice is the
// same in every run). Returns true when an entry was found, and then fills
// info with what the entry itself is (a link is not followed); an entry that
// is there but cannot be examined has Links 0, and Host().LastError() says why.
//
// A case-variant match is remembered: while that entry exists, the next
// lookup of the name takes it with one look instead of a directory scan.
bool ResolveDosName(std::string_view name, HostPathText& hostPath, FileInfo* info = nullptr);

// The host path that the last lookup of the name found, without looking
// again; the name itself when none was remembered.
[[nodiscard]] HostPathText RememberedDosName(std::string_view name);

// ASCII capital of c, as DOS turns names into capitals.
[[nodiscard]] constexpr char DosUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether two names are the same ignoring ASCII case.
[[nodiscard]] bool SameDosName(std::string_view a, std::string_view b);

// Drops every remembered match (a fresh program's state).
void ForgetDosNames();

// Calls visit(entry name) for every entry of the directory whose name
// matches base ignoring ASCII case. False when the directory cannot be read.
template <typename Visit>
bool ForEachCaseVariant(std::string_view directory, std::string_view base, Visit visit);

// The scan behind ForEachCaseVariant, with a plain callback.
bool ScanCaseVariants(std::string_view directory, std::string_view base, void (*visit)(void*, const char*), void* context);

template <typename Visit>
bool ForEachCaseVariant(std::string_view directory, std::string_view base, Visit visit) {
    return ScanCaseVariants(
        directory, base, [](void* context, const char* entry) { (*static_cast<Visit*>(context))(entry); }, &visit);
}

}  // namespace platform
