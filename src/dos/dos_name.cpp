#include "dos/dos_name.h"

#include <algorithm>
#include <cstring>

#include "host/host.h"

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
        if (!r.Name.Empty() && r.Name.View() == name) return &r;
    }
    return nullptr;
}

void Remember(std::string_view name, std::string_view hostPath) {
    Remembered* slot = Lookup(name);
    if (slot == nullptr) {
        slot = &remembered[rememberedNext];
        rememberedNext = (rememberedNext + 1) % RememberedCapacity;
    }
    slot->Name = PathText(name);
    slot->HostPath = HostPathText(hostPath);
}

// The entry itself (a link is not followed) into info.
bool LookAt(const HostPathText& path, FileInfo* info) {
    FileInfo found;
    if (!Host().LookUp(path.CStr(), found)) return false;
    if (info != nullptr) *info = found;
    return true;
}

}  // namespace

bool SameDosName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (DosUpper(a[i]) != DosUpper(b[i])) return false;
    }
    return true;
}

bool ScanCaseVariants(std::string_view directory, std::string_view base, void (*visit)(void*, const char*),
                      void* context) {
    if (base.empty()) return true;
    const HostPathText directoryText(directory.empty() ? std::string_view(".") : directory);
    struct Scan {
        std::string_view Base;
        void (*Visit)(void*, const char*);
        void* Context;
    } scan{base, visit, context};
    return Host().ListDirectory(
        directoryText.CStr(),
        [](void* c, const char* name) {
            auto* s = static_cast<Scan*>(c);
            if (SameDosName(name, s->Base)) s->Visit(s->Context, name);
        },
        &scan);
}

bool ResolveDosName(std::string_view name, HostPathText& hostPath, FileInfo* info) {
    if (const Remembered* r = Lookup(name)) {
        hostPath = r->HostPath;
        if (LookAt(hostPath, info)) return true;
    }
    hostPath = HostPathText(name);
    if (LookAt(hostPath, info)) return true;
    if (ErrorMeaning(Host().LastError()) != HostFailure::NotFound) {
        // It exists, but cannot be examined.
        if (info != nullptr) *info = {};
        return true;
    }

    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string_view directory =
        slash == std::string_view::npos ? std::string_view(".") : (slash == 0 ? std::string_view("/") : name.substr(0, slash));
    char best[256] = {};
    (void)ForEachCaseVariant(directory, base, [&best](const char* entry) {
        if (best[0] == '\0' || std::strcmp(entry, best) < 0) {
            const std::size_t length = std::min(std::strlen(entry), sizeof best - 1);
            std::memcpy(best, entry, length);
            best[length] = '\0';
        }
    });
    if (best[0] == '\0') return false;

    hostPath.Clear();
    if (slash != std::string_view::npos) hostPath.Append(name.substr(0, slash + 1));
    hostPath.Append(best);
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
