/*
 * Sends text to the host's output and error streams, converting line ends on the way. Failed and
 * Error are shared by the output functions: the first failed write sets both, and later output is
 * dropped until StartOutput clears them. Writes to the error stream leave that state alone.
 */
#include "view/view_output.h"

#include <system_error>

namespace view {

namespace {

bool Failed = false;
platform::HostErrorCode Error = 0;
// The text with the host's line ends, where they are not "\n"; kept from
// one write to the next.
std::string Lines;

// Writes all of the text; false, with the host's error, when a write failed.
bool WriteAll(platform::Stream stream, std::string_view text, platform::HostErrorCode& error) {
    const std::string_view end = platform::HostLineEnd();
    if (end != "\n") {
        Lines.clear();
        for (const char c : text) {
            if (c == '\n') {
                Lines += end;
            } else {
                Lines += c;
            }
        }
        // The view now points into Lines, which must stay unchanged until the loop below ends.
        text = Lines;
    }
    platform::HostSystem& host = platform::Host();
    while (!text.empty()) {
        const long long n = host.WriteStream(stream, text.data(), text.size());
        // A partial write moves the view on and the rest is retried; a write of zero bytes is
        // reported as a full disk, since retrying it could loop forever.
        if (n <= 0) {
            error = n < 0 ? host.LastError() : platform::ErrorOf(platform::HostFailure::DiskFull);
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string Reason(platform::HostErrorCode error) {
    return std::system_category().default_error_condition(error).message();
}

bool WriteOutput(std::string_view text) {
    if (Failed) return false;
    Failed = !WriteAll(platform::Stream::Output, text, Error);
    return !Failed;
}

bool OutputFailed() { return Failed; }

std::string OutputFailure() { return "cannot write the output: " + Reason(Error); }

// Returns 1 so that a caller can report a problem and give its exit status in one statement.
int Problem(std::string_view message) {
    std::string line = "plyview: ";
    line += message;
    line += '\n';
    platform::HostErrorCode ignored = 0;
    (void)WriteAll(platform::Stream::Error, line, ignored);
    return 1;
}

void ToOutput(std::string_view line) {
    if (WriteOutput(line)) (void)WriteOutput("\n");
}

void ToError(std::string_view line) {
    std::string text(line);
    text += '\n';
    platform::HostErrorCode ignored = 0;
    (void)WriteAll(platform::Stream::Error, text, ignored);
}

void StartOutput() {
    Failed = false;
    Error = 0;
}

}  // namespace view
