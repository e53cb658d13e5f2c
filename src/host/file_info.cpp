/*
 * Maps each file kind to a string literal, so the returned view stays valid for the whole run.
 */
#include "host/file_info.h"

namespace platform {

std::string_view KindName(FileKind kind) {
    switch (kind) {
        case FileKind::Regular: return "a regular file";
        case FileKind::Directory: return "a directory";
        case FileKind::Link: return "a symbolic link";
        case FileKind::Fifo: return "a FIFO";
        case FileKind::Device: return "a device";
        case FileKind::Socket: return "a socket";
        case FileKind::Other: break;
    }
    // Reached for Other and for a value outside the enumeration.
    return "not a regular file";
}

}  // namespace platform
