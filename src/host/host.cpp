#include "host/host.h"

namespace platform {

std::atomic<int> NotedStopSignal{0};

namespace {
// Each thread's own: a read made ahead never changes the main thread's.
thread_local HostErrorCode lastError = 0;
HostSystem backend;
HostSystem* current = &backend;
}  // namespace

HostErrorCode HostSystem::LastError() { return lastError; }

bool HostSystem::CallsMayOverlap() { return true; }

void HostSystem::SetLastError(HostErrorCode error) { lastError = error; }

HostSystem& Host() { return *current; }

HostSystem* SetHost(HostSystem* host) {
    HostSystem* previous = current;
    current = host != nullptr ? host : &backend;
    return previous;
}

}  // namespace platform
