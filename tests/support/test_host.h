#pragma once
// A host for in-process tests: captures the console, records sleeps instead
// of sleeping, and turns the end of the program into a ProgramExit exception
// that the test catches. Subclass it to break further calls on purpose.
#include <string>
#include <vector>

#include "host/host.h"

namespace testing_support {

// Thrown where the program would end; Status is its exit status.
struct ProgramExit {
    int Status;
};

class TestHost : public platform::HostSystem {
public:
    std::string Console;           // everything written to standard output and error
    // Makes a call fail: the error the failure leaves, for overriding calls.
    template <class T>
    T Failing(platform::HostFailure failure, T result) {
        SetLastError(platform::ErrorOf(failure));
        return result;
    }
    template <class T>
    T FailingWith(platform::HostErrorCode error, T result) {
        SetLastError(error);
        return result;
    }
    std::vector<unsigned> Sleeps;  // every delay asked for, in milliseconds
    bool Terminal = false;         // what IsTerminal answers for standard output

    long long WriteStream(platform::Stream stream, const void* buffer, std::size_t count) override;
    bool StreamIsTerminal(platform::Stream stream) override;
    void SleepMilliseconds(unsigned ms) override;
    [[noreturn]] void ExitProcess(int status) override;
    // Its calls are counted and recorded in one order: a read made ahead
    // makes its calls while the main thread waits.
    bool CallsMayOverlap() override { return false; }
};

// Installs a host for the lifetime of the object and resets the program-wide
// state of the run time, so each test starts as a fresh program would.
class ScopedHost {
public:
    explicit ScopedHost(platform::HostSystem& host);
    ~ScopedHost();
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

private:
    platform::HostSystem* previous_;
};

// Puts the program-wide state of the platform and of the file-service layer
// back to what a fresh program holds, as a conversion run's own reset at its
// start does too (run::ResetRunState), and the interrupt vectors to what a
// program finds.
void ResetProgramState();

}  // namespace testing_support
