/*
 * Mounts a file system on a directory and remembers the directory in target_, which the destructor
 * then unmounts. Each kind of mount returns true on success; otherwise it stores its reason, with
 * the text of errno, and returns false. target_ is set only once something is mounted, so an
 * object whose mount failed has nothing to undo.
 */
#include "scoped_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace testing_support {

ScopedMount::~ScopedMount() {
    if (!target_.empty()) (void)::umount2(target_.c_str(), MNT_DETACH);
}

bool ScopedMount::Failed(const std::string& what) {
    why_ = what + ": " + std::strerror(errno);
    return false;
}

bool ScopedMount::Tmpfs(const std::filesystem::path& target, unsigned long long bytes) {
    const std::string size = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", target.c_str(), "tmpfs", 0, size.c_str()) != 0) return Failed("mount tmpfs");
    target_ = target;
    return true;
}

bool ScopedMount::ReadOnlyView(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return Failed("bind mount");
    // Recorded before the remount, so that a bind mount that worked is still undone when making it
    // read-only fails.
    target_ = target;
    if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return Failed("remount read-only");
    }
    return true;
}

bool ScopedMount::Ext4Image(const std::filesystem::path& image, unsigned long long bytes, int percent,
                            const std::filesystem::path& target) {
    {
        std::ofstream file(image, std::ios::binary | std::ios::trunc);
        if (!file) return Failed("create " + image.string());
    }
    std::filesystem::resize_file(image, bytes);
    const std::string make = "mkfs.ext4 -q -F -m " + std::to_string(percent) + " '" + image.string() + "' >/dev/null 2>&1";
    // A command's exit status does not set errno, so an older error is cleared before Failed turns
    // errno into text.
    errno = 0;
    if (std::system(make.c_str()) != 0) return Failed("mkfs.ext4");
    const std::string mount = "mount -o loop '" + image.string() + "' '" + target.string() + "' >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0) return Failed("mount -o loop");
    target_ = target;
    return true;
}

}  // namespace testing_support
