/*
 * Names who can remove an entry of the current directory from two look-ups, testing directory
 * access before the sticky bit.
 */
#include "host/removal.h"

#include <string>

#include "host/file_info.h"
#include "host/host.h"

namespace platform {

RemovalRights RightsOver(std::string_view name) {
    constexpr std::uint32_t StickyBit = 01000;
    HostSystem& host = Host();
    FileInfo entry;
    FileInfo directory;
    const std::string path(name);
    const std::uint32_t me = host.CurrentUser();
    // A failed look-up also ends here, as ThisUser.
    if (!PermissionBitsTellWriters() || me == 0 || !host.LookUp(path.c_str(), entry) || !host.LookUp(".", directory)) {
        return {};
    }
    if (!host.MayAccess(".", MayWrite | MayExecute)) return {Remover::DirectoryWriters, directory.Owner};
    // In a 01777 directory of user 0, user 1000 asking about user 1001's file gets FileOwner with
    // 1001.
    if ((directory.Permissions & StickyBit) != 0 && entry.Owner != me && directory.Owner != me) {
        return {Remover::FileOwner, entry.Owner};
    }
    return {};
}

}  // namespace platform
