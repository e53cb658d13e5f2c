#pragma once
// The text console: lines to standard output ending in CR LF, and the text
// window of an 80x25 screen. Escape sequences are written only to a terminal.
#include <string_view>

namespace platform {

// Makes the console ready: a closed reader shows as a failed write (EPIPE),
// not as a signal.
void InitConsole();

// Writes the text and a CR LF. A failed write is a run-time error stop.
void WriteLine(std::string_view text);

// Sets the text window, columns and rows counted from 1.
void SetTextWindow(int left, int top, int right, int bottom);

// Clears the text window and puts the cursor at its top-left corner.
void ClearWindow();

}  // namespace platform
