#pragma once
// The text console: lines to standard output (the DOS originals' ending in
// CR LF, the tools' own in the host's line end), and the text
// window of an 80x25 screen. Escape sequences are written only to a terminal.
#include <cstdint>
#include <string_view>

#include "platform/host.h"

namespace platform {

// Makes the console ready: a closed reader shows as a failed write (EPIPE),
// not as a signal; and each of descriptors 0, 1 and 2 that is closed is
// opened on the null device, so that no file the program opens can take its
// place. Standard output that was closed still fails every console write.
void InitConsole();

// True when standard output was closed when the program started.
[[nodiscard]] bool OutputClosedAtStart();

// Writes the text and this host's line end (LF; CR LF on Windows): the
// tools' own lines. A failed write is a run-time error stop.
void WriteLine(std::string_view text);

// Writes the text and a CR LF on every host: the lines the DOS originals
// write (the swap's report, "All Done!", the fatal error line). A failed
// write is a run-time error stop.
void WriteDosLine(std::string_view text);

// Writes all of the text to the stream; false when a write failed. Nothing
// is added and nothing stops the program.
[[nodiscard]] bool WriteAll(Stream stream, std::string_view text);

// While set, everything written to standard output goes to capture
// instead (a program that writes one JSON document collects its console
// lines into it); nullptr puts standard output back.
using OutputCapture = void (*)(std::string_view text);
void SetOutputCapture(OutputCapture capture);

// Writes "NAME: " (the program's name, once set), the text and the host's
// line end to standard error: advice for the operator beside the console
// lines. A failed write is ignored, as there is nowhere left to report it.
void WriteAdviceLine(std::string_view text);

// The name advice lines start with.
void SetProgramName(std::string_view name);

// The progress line of a long run of records: on standard error, and only
// when it is a terminal, "NAME: record N of TOTAL", first once the run has
// gone on for more than a second, then redrawn at most four times a second.
// It is erased before anything else is written on either stream, by
// EndProgress and when the program ends, so the console shows what it
// would show without it. Nothing is written while it is off.
void StartProgress(std::string_view program, std::int32_t total);
void EndProgress();

// For ShowProgress: whether the line may be shown, and the work of showing it.
extern bool ProgressOn;
void UpdateProgress(std::int32_t record);

// Once per record (numbered from 0): a flag test; the clock and the
// terminal are looked at only while the line is on.
inline void ShowProgress(std::int32_t record) {
    if (ProgressOn) UpdateProgress(record);
}

// Sets the text window, columns and rows counted from 1.
void SetTextWindow(int left, int top, int right, int bottom);

// Clears the text window and puts the cursor at its top-left corner.
void ClearWindow();

}  // namespace platform
