#pragma once
// Who may remove or rename an entry of the current directory. Advice about a
// file in the way names who can act on it: in a sticky directory only the
// file's owner, the directory's owner and the administrator may remove or
// rename another user's file, and in a directory this user may not write,
// only those who may write it.
#include <cstdint>
#include <string_view>

#include "host/bounded_text.h"

namespace platform {

enum class Remover {
    ThisUser,          // this user may (also where permission bits do not decide it)
    FileOwner,         // a sticky directory and another user's file: its owner or the administrator
    DirectoryWriters,  // a directory this user may not write: its owner or the administrator
};

struct RemovalRights {
    Remover Who = Remover::ThisUser;
    std::uint32_t Owner = 0;  // of the file, or of the directory for DirectoryWriters
};

// Who may remove or rename the entry name; ThisUser when there is none.
[[nodiscard]] RemovalRights RightsOver(std::string_view name);

[[nodiscard]] inline bool MayRemove(std::string_view name) { return RightsOver(name).Who == Remover::ThisUser; }

// Appends the step "verb name rest" ("move", "PLAYERS.QZT", " away") to
// text: as it is when this user may take it, else as "have user N (its
// owner) or the administrator move PLAYERS.QZT away (...)", saying why. The
// first letter is a capital at the start of text or after ". ".
template <std::size_t Cap>
void AppendRemovalStep(BoundedText<Cap>& text, std::string_view verb, std::string_view name, std::string_view rest = {}) {
    const RemovalRights rights = RightsOver(name);
    const std::string_view view = text.View();
    const bool capital = view.empty() || (view.size() >= 2 && view.substr(view.size() - 2) == ". ");
    const auto lead = [&](std::string_view words) {
        const char first = capital && words[0] >= 'a' && words[0] <= 'z' ? static_cast<char>(words[0] - 'a' + 'A') : words[0];
        text.Append({&first, 1}).Append(words.substr(1));
    };
    if (rights.Who == Remover::ThisUser) {
        lead(verb);
        text.Append(" ").Append(name).Append(rest);
        return;
    }
    lead(rights.Who == Remover::FileOwner ? "have user " : "have the directory's owner (user ");
    text.AppendNumber(rights.Owner).Append(rights.Who == Remover::FileOwner ? " (its owner)" : ")");
    text.Append(" or the administrator ").Append(verb).Append(" ").Append(name).Append(rest);
    text.Append(rights.Who == Remover::FileOwner ? " (the directory is sticky)"
                                                 : " (this user may not write the directory)");
}

}  // namespace platform
