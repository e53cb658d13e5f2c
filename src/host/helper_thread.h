#pragma once
// A thread of the program's own beside the main one, started by the
// backend so that no signal is ever delivered to it.
#include <thread>

namespace platform {

// Starts body on thread. POSIX: every signal is blocked on it from its first
// instruction, so that a stop signal always reaches the main thread; Windows
// delivers console events on a thread of the system's own. False when no
// thread could be started.
[[nodiscard]] bool StartHelperThread(std::thread& thread, void (*body)());

}  // namespace platform
