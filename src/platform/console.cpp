/*
 * Writes console lines to standard output and advice to standard error, and clears a text window
 * with escape sequences. InitConsole has to run before the program opens files: it fills closed
 * descriptors 0 to 2 and records in outputClosed whether standard output was among them. WriteLine
 * and ClearWindow write through WriteOrStop, which ends in a run-time error on failure, while
 * WriteAdviceLine gives up silently.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/dos_error.h"
#include "platform/host.h"
#include "platform/runtime.h"
#include "platform/bounded_text.h"

namespace platform {

namespace {

constexpr int StandardOutput = 1;
constexpr int StandardError = 2;

struct Window {
    int Left = 1, Top = 1, Right = 80, Bottom = 25;
};
Window window;
bool outputClosed = false;

// Writes everything or stops with the run-time error of the failed write.
void WriteOrStop(std::string_view text) {
    // The null device put in place of a closed output would accept the bytes, so the flag is what
    // makes the write fail.
    if (outputClosed) RunError(IoInvalidHandle, "standard output");
    while (!text.empty()) {
        const ssize_t n = Host().Write(StandardOutput, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            RunError(DosErrorFromErrno(error, IoKind::Write).Code, "standard output");
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void MoveCursor(MessageText& out, int row, int column) {
    out.Append("\x1b[").AppendNumber(row).Append(";").AppendNumber(column).Append("H");
}

// Opens descriptor fd on the null device when it is closed; true when it was.
bool FillClosedDescriptor(int fd) {
    if (Host().DescriptorFlags(fd) >= 0 || errno != EBADF) return false;
    const int nul = Host().Open("/dev/null", O_RDWR, 0);
    // Open returns the lowest free number, so nul is often fd itself; closing it then would undo
    // the fill.
    if (nul >= 0 && nul != fd) {
        (void)Host().Duplicate(nul, fd);
        (void)Host().Close(nul);
    }
    return true;
}

}  // namespace

void InitConsole() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        const bool wasClosed = FillClosedDescriptor(fd);
        if (fd == StandardOutput) outputClosed = wasClosed;
    }
}

bool OutputClosedAtStart() { return outputClosed; }

void WriteLine(std::string_view text) {
    WriteOrStop(text);
    WriteOrStop("\r\n");
}

void WriteAdviceLine(std::string_view text) {
    MessageText line(text);
    line.Append("\r\n");
    std::string_view rest = line.View();
    while (!rest.empty()) {
        const ssize_t n = Host().Write(StandardError, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void SetTextWindow(int left, int top, int right, int bottom) {
    // A window that is reversed or leaves the 80x25 screen is ignored, and the former one stays in
    // force.
    if (left < 1 || top < 1 || left > right || top > bottom || right > 80 || bottom > 25) return;
    window = {left, top, right, bottom};
}

void ClearWindow() {
    if (Host().IsTerminal(StandardOutput) != 1) return;
    // Erase each row of the window alone, so a larger screen keeps what lies outside.
    const int width = window.Right - window.Left + 1;
    // Both edges count: columns 1 to 80 give a width of 80 - 1 + 1 = 80.
    for (int row = window.Top; row <= window.Bottom; ++row) {
        MessageText sequence;
        MoveCursor(sequence, row, window.Left);
        sequence.Append("\x1b[").AppendNumber(width).Append("X");
        WriteOrStop(sequence.View());
    }
    MessageText home;
    MoveCursor(home, window.Top, window.Left);
    WriteOrStop(home.View());
}

}  // namespace platform
