/*
 * Fills layout B's table entries with their defaults, clearing every byte before any nonzero value
 * is set.
 */
#include "records/record_b.h"

#include <cstring>

namespace records {

void InitEntryB1(EntryB1& entry) {
    std::memset(&entry, 0, sizeof entry);
    entry.Head.Byte63 = 2;
    entry.Head.Code509 = 1;
    entry.Head.Byte510 = 1;
    entry.Value513.Set(1);
}

void InitEntryB2(EntryB2& entry) { std::memset(&entry, 0, sizeof entry); }

}  // namespace records
