/*
 * Holds the pointer through which the platform reaches its current host, and the error number that
 * HostSystem objects share by default.
 */
#include "platform/host.h"

namespace platform {

std::atomic<int> NotedStopSignal{0};

namespace {
HostErrorCode lastError = 0;
HostSystem backend;
HostSystem* current = &backend;
}  // namespace

HostErrorCode HostSystem::LastError() { return lastError; }

void HostSystem::SetLastError(HostErrorCode error) { lastError = error; }

HostSystem& Host() { return *current; }

// The host is not owned, so it must outlive its installation.
HostSystem* SetHost(HostSystem* host) {
    HostSystem* previous = current;
    current = host != nullptr ? host : &backend;
    return previous;
}

}  // namespace platform
