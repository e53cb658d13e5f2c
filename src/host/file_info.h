#pragma once
// What the host knows of one directory entry or open file: enough to tell
// whether a name still names the same file, and whether it is safe to use.
#include <cstdint>
#include <string_view>

namespace platform {

enum class FileKind { Regular, Directory, Link, Fifo, Device, Socket, Other };

struct FileInfo {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;     // modification time, nanoseconds since the epoch
    std::uint32_t Permissions = 0;   // the permission bits (rwx for owner, group, others)
    std::uint32_t Links = 0;         // hard links to the file
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    FileKind Kind = FileKind::Other;
};

// The same file: same device and inode.
[[nodiscard]] inline bool SameFile(const FileInfo& a, const FileInfo& b) {
    return a.Device == b.Device && a.Inode == b.Inode;
}

// The same file with the same size and modification time: nobody wrote it.
[[nodiscard]] inline bool UnchangedFile(const FileInfo& a, const FileInfo& b) {
    return SameFile(a, b) && a.Size == b.Size && a.ModifiedNs == b.ModifiedNs;
}

// "a symbolic link", "a directory", ... for messages; "a regular file" for Regular.
[[nodiscard]] std::string_view KindName(FileKind kind);

}  // namespace platform
