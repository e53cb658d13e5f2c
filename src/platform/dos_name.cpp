/*
 * Turns a DOS name into a host path, matching without regard to case when the name as given does
 * not exist. ResolveDosName tries the remembered path, then the name itself, then a directory
 * scan, and only a scan's find is remembered. The small table of finds is shared static state
 * without a lock; RememberedDosName reads it without looking at the disk, and ForgetDosNames
 * empties it.
 */
#include "platform/dos_name.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/host.h"

namespace platform {

namespace {

// Case-variant matches found by a scan: the DOS name and the entry it found.
struct Remembered {
    PathText Name;
    HostPathText HostPath;
};
constexpr std::size_t RememberedCapacity = 4;
Remembered remembered[RememberedCapacity];
std::size_t rememberedNext = 0;

Remembered* Lookup(std::string_view name) {
    for (Remembered& r : remembered) {
        // An empty Name marks a free slot, so an empty name finds nothing.
        if (!r.Name.Empty() && r.Name.View() == name) return &r;
    }
    return nullptr;
}

void Remember(std::string_view name, std::string_view hostPath) {
    Remembered* slot = Lookup(name);
    // A name already in the table keeps its slot, so none appears twice. New names take the slots
    // in turn: 0, 1, 2, 3, then 0 again, replacing the oldest entry.
    if (slot == nullptr) {
        slot = &remembered[rememberedNext];
        rememberedNext = (rememberedNext + 1) % RememberedCapacity;
    }
    slot->Name = PathText(name);
    slot->HostPath = HostPathText(hostPath);
}

// lstat of path into info; errno as lstat leaves it.
bool LookAt(const HostPathText& path, FileInfo* info) {
    struct stat buffer {};
    if (Host().LinkStat(path.CStr(), &buffer) != 0) return false;
    if (info != nullptr) *info = InfoFromStat(buffer);
    return true;
}

}  // namespace

bool ScanCaseVariants(std::string_view directory, std::string_view base, void (*visit)(void*, const char*),
                      void* context) {
    // 255 characters and the terminator just fill baseText. An empty or longer base counts as a
    // scan without matches, not as a failure.
    if (base.empty() || base.size() > 255) return true;
    const PathText directoryText(directory.empty() ? std::string_view(".") : directory);
    DIR* dir = Host().OpenDirectory(directoryText.CStr());
    if (dir == nullptr) return false;
    char baseText[256];
    std::memcpy(baseText, base.data(), base.size());
    baseText[base.size()] = '\0';
    while (const struct dirent* entry = Host().ReadDirectory(dir)) {
        if (::strcasecmp(entry->d_name, baseText) == 0) visit(context, entry->d_name);
    }
    Host().CloseDirectory(dir);
    return true;
}

bool ResolveDosName(std::string_view name, HostPathText& hostPath, FileInfo* info) {
    if (const Remembered* r = Lookup(name)) {
        hostPath = r->HostPath;
        if (LookAt(hostPath, info)) return true;
    }
    hostPath = HostPathText(name);
    if (LookAt(hostPath, info)) return true;
    // Here info is left unfilled and errno keeps the reason; FindEntry recognises the case by a
    // zero inode and device.
    if (errno != ENOENT) return true;  // it exists, but cannot be examined

    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string_view directory =
        slash == std::string_view::npos ? std::string_view(".") : (slash == 0 ? std::string_view("/") : name.substr(0, slash));
    char best[256] = {};
    (void)ForEachCaseVariant(directory, base, [&best](const char* entry) {
        // Directory order is not fixed, so the smallest name by strcmp is taken: Players.qzt
        // before players.qzt, as 'P' is 80 and 'p' 112.
        if (best[0] == '\0' || std::strcmp(entry, best) < 0) {
            const std::size_t length = ::strnlen(entry, sizeof best - 1);
            std::memcpy(best, entry, length);
            best[length] = '\0';
        }
    });
    if (best[0] == '\0') return false;

    hostPath.Clear();
    if (slash != std::string_view::npos) hostPath.Append(name.substr(0, slash + 1));
    hostPath.Append(best);
    // The entry may vanish after the scan, so it is looked at before it is remembered.
    if (!LookAt(hostPath, info)) return false;
    Remember(name, hostPath.View());
    return true;
}

HostPathText RememberedDosName(std::string_view name) {
    if (const Remembered* r = Lookup(name)) return r->HostPath;
    return HostPathText(name);
}

void ForgetDosNames() {
    for (Remembered& r : remembered) r = {};
    rememberedNext = 0;
}

}  // namespace platform
