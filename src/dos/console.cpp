#include "dos/console.h"

#include "host/bounded_text.h"
#include "host/host.h"
#include "dos/runtime.h"

namespace platform {

namespace {

struct Window {
    int Left = 1, Top = 1, Right = 80, Bottom = 25;
};
Window window;

// Writes everything or stops with the run-time error of the failed write.
void WriteOrStop(std::string_view text) {
    const IoResultCode code = WriteOutput(text);
    if (code != IoOk) RunError(code, "standard output");
}

void MoveCursor(MessageText& out, int row, int column) {
    out.Append("\x1b[").AppendNumber(row).Append(";").AppendNumber(column).Append("H");
}

}  // namespace

void WriteLine(std::string_view text) {
    WriteOrStop(text);
    WriteOrStop(HostLineEnd());
}

void WriteDosLine(std::string_view text) {
    WriteOrStop(text);
    WriteOrStop("\r\n");
}

void SetTextWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || left > right || top > bottom || right > 80 || bottom > 25) return;
    window = {left, top, right, bottom};
}

void ClearWindow() {
    if (!Host().StreamIsTerminal(Stream::Output)) return;
    // Erase each row of the window alone, so a larger screen keeps what lies outside.
    const int width = window.Right - window.Left + 1;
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
