#include "host/helper_thread.h"

#include <system_error>

namespace platform {

// Console events (Ctrl-C, Ctrl-Break) run their handler on a thread the
// system starts for them: none reaches this one.
bool StartHelperThread(std::thread& thread, void (*body)()) {
    try {
        thread = std::thread(body);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace platform
