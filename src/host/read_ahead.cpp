#include "host/read_ahead.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "host/bounded_text.h"
#include "host/helper_thread.h"

namespace platform {

namespace {

enum class Phase { Idle, Asked, Done, Quit };

struct Ask {
    HostPathText Path;
    OpenRequest Request;
    std::int64_t Offset = 0;
    void* Buffer = nullptr;
    std::size_t Count = 0;
};

std::mutex mutex;
std::condition_variable changed;
std::thread helper;
bool running = false;
Phase phase = Phase::Idle;
Ask ask;
bool whole = false;
FileInfo opened;
// What a host call on the helper threw (a test host's kill): handed to the
// main thread, which throws it at its own fixed point.
std::exception_ptr thrown;

// The read itself: host calls only.
bool ReadWhole(const Ask& what, FileInfo& info) {
    const HostFile file = Host().OpenFile(what.Path.CStr(), what.Request, info);
    if (file == NoFile) return false;
    bool ok = info.Kind == FileKind::Regular;
    auto* bytes = static_cast<unsigned char*>(what.Buffer);
    std::size_t done = 0;
    while (ok && done < what.Count) {
        const long long n = Host().ReadAt(file, bytes + done, what.Count - done,
                                          what.Offset + static_cast<std::int64_t>(done));
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    return Host().CloseFile(file) && ok;
}

void Serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [] { return phase == Phase::Asked || phase == Phase::Quit; });
        if (phase == Phase::Quit) return;
        lock.unlock();
        FileInfo info;
        bool ok = false;
        std::exception_ptr failure;
        try {
            ok = ReadWhole(ask, info);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        whole = ok;
        opened = info;
        thrown = failure;
        phase = Phase::Done;
        changed.notify_all();
    }
}

// Waits until no read is in flight; what a host call threw, taken.
std::exception_ptr Settle(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [] { return phase != Phase::Asked; });
    std::exception_ptr failure = thrown;
    thrown = nullptr;
    return failure;
}

// A program that ends without Halt (a test's kill) joins it here, before
// the thread object goes.
struct EndAtExit {
    ~EndAtExit() { EndReadAheadThread(); }
} endAtExit;

}  // namespace

bool StartReadAheadThread() {
    if (running) return true;
    phase = Phase::Idle;
    running = StartHelperThread(helper, &Serve);
    return running;
}

void EndReadAheadThread() {
    if (!running) return;
    {
        std::unique_lock<std::mutex> lock(mutex);
        (void)Settle(lock);
        phase = Phase::Quit;
        changed.notify_all();
    }
    helper.join();
    running = false;
    phase = Phase::Idle;
}

bool ReadAheadThreadRunning() { return running; }

void StartReadAhead(const char* path, const OpenRequest& request, std::int64_t offset, void* buffer,
                    std::size_t count) {
    if (!running) return;
    std::unique_lock<std::mutex> lock(mutex);
    if (std::exception_ptr failure = Settle(lock)) std::rethrow_exception(failure);
    ask.Path = HostPathText(path);
    ask.Request = request;
    ask.Offset = offset;
    ask.Buffer = buffer;
    ask.Count = count;
    whole = false;
    phase = Phase::Asked;
    changed.notify_all();
    if (Host().CallsMayOverlap()) return;
    // In step: the read's calls are all made here.
    if (std::exception_ptr failure = Settle(lock)) std::rethrow_exception(failure);
}

bool AwaitReadAhead(FileInfo& info) {
    if (!running) return false;
    std::unique_lock<std::mutex> lock(mutex);
    if (std::exception_ptr failure = Settle(lock)) std::rethrow_exception(failure);
    if (phase != Phase::Done) return false;
    phase = Phase::Idle;
    info = opened;
    return whole;
}

}  // namespace platform
