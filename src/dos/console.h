#pragma once
// The text console: lines to standard output (the DOS originals' ending in
// CR LF, the tools' own in the host's line end), and the text
// window of an 80x25 screen. Escape sequences are written only to a terminal.
// A line that cannot be written is a run-time error stop.
#include <string_view>

#include "dos/output_streams.h"

namespace platform {

// Writes the text and this host's line end (LF; CR LF on Windows): the
// tools' own lines. A failed write is a run-time error stop.
void WriteLine(std::string_view text);

// Writes the text and a CR LF on every host: the lines the DOS originals
// write (the swap's report, "All Done!", the fatal error line). A failed
// write is a run-time error stop.
void WriteDosLine(std::string_view text);

// Sets the text window, columns and rows counted from 1.
void SetTextWindow(int left, int top, int right, int bottom);

// Clears the text window and puts the cursor at its top-left corner.
void ClearWindow();

}  // namespace platform
