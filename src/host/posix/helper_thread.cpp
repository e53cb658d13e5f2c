#include "host/helper_thread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace platform {

bool StartHelperThread(std::thread& thread, void (*body)()) {
    // A new thread inherits the mask of the thread that starts it.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) return false;
    bool started = true;
    try {
        thread = std::thread(body);
    } catch (const std::system_error&) {
        started = false;
    }
    (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

}  // namespace platform
