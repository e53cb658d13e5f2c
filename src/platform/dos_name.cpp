#include "platform/dos_name.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/host.h"

namespace platform {

bool ResolveDosName(std::string_view name, PathText& hostPath) {
    hostPath.Clear();
    hostPath.Append(name);
    struct stat info {};
    if (Host().PathStat(hostPath.CStr(), &info) == 0) return true;
    if (errno != ENOENT) return true;  // it exists, but cannot be examined

    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    PathText directory;
    if (slash == std::string_view::npos) {
        directory.Append(".");
    } else {
        directory.Append(slash == 0 ? std::string_view("/") : name.substr(0, slash));
    }
    if (base.empty() || base.size() > 255) return false;

    DIR* dir = Host().OpenDirectory(directory.CStr());
    if (dir == nullptr) return false;
    char baseText[256];
    std::memcpy(baseText, base.data(), base.size());
    baseText[base.size()] = '\0';
    char best[256] = {};
    while (const struct dirent* entry = Host().ReadDirectory(dir)) {
        if (::strcasecmp(entry->d_name, baseText) != 0) continue;
        if (best[0] == '\0' || std::strcmp(entry->d_name, best) < 0) {
            const std::size_t length = ::strnlen(entry->d_name, sizeof best - 1);
            std::memcpy(best, entry->d_name, length);
            best[length] = '\0';
        }
    }
    Host().CloseDirectory(dir);
    if (best[0] == '\0') return false;

    hostPath.Clear();
    if (slash != std::string_view::npos) hostPath.Append(name.substr(0, slash + 1));
    hostPath.Append(best);
    return true;
}

}  // namespace platform
