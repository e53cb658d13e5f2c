/*
 * Replaces the outward effects of a program with records a test can read, and ends the program by
 * exception. ScopedHost swaps the installed host and resets the shared state on entry and on exit.
 */
#include "test_host.h"

#include "dos/interrupts.h"
#include "dos/runtime.h"
#include "service/hooks.h"

namespace testing_support {

long long TestHost::WriteStream(platform::Stream, const void* buffer, std::size_t count) {
    Console.append(static_cast<const char*>(buffer), count);
    return static_cast<long long>(count);
}

bool TestHost::StreamIsTerminal(platform::Stream stream) { return stream == platform::Stream::Output && Terminal; }

void TestHost::SleepMilliseconds(unsigned ms) { Sleeps.push_back(ms); }

void TestHost::ExitProcess(int status) { throw ProgramExit{status}; }

// The host is installed in the initializer, so the reset already runs under it.
ScopedHost::ScopedHost(platform::HostSystem& host) : previous_(platform::SetHost(&host)) { ResetProgramState(); }

ScopedHost::~ScopedHost() {
    // Restored first, so the reset runs under the previous host.
    platform::SetHost(previous_);
    ResetProgramState();
}

void ResetProgramState() {
    platform::ResetRunTime();
    service::ResetFileServiceState();
    // The vector table as a program finds it: only the critical-error vector set.
    for (int vector = 0; vector < 256; ++vector) {
        platform::SetInterruptHandler(static_cast<std::uint8_t>(vector), nullptr);
    }
    // Set after the loop, which clears all 256 vectors, this one included.
    platform::SetInterruptHandler(platform::CriticalErrorVector, &platform::PlatformCriticalErrorHandler);
}

}  // namespace testing_support
