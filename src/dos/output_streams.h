#pragma once
// The program's output streams below the console's lines: writes that
// report a failure instead of stopping, standard output's capture, the
// progress line and the advice lines on standard error. Nothing here ends
// the program, so the run time writes its own last line through it.
#include <cstdint>
#include <string_view>

#include "host/dos_error.h"
#include "host/host.h"

namespace platform {

// Makes the standard streams ready: a closed reader shows as a failed write (EPIPE),
// not as a signal; and each of descriptors 0, 1 and 2 that is closed is
// opened on the null device, so that no file the program opens can take its
// place. Standard output that was closed still fails every console write.
void InitStandardStreams();

// True when standard output was closed when the program started.
[[nodiscard]] bool OutputClosedAtStart();

// Writes all of the text to the stream; false when a write failed. Nothing
// is added and nothing stops the program.
[[nodiscard]] bool WriteAll(Stream stream, std::string_view text);

// Writes all of the text to standard output (or its capture): IoOk, or the
// code of the failed write (IoInvalidHandle when standard output was closed
// at the start), part of the text written before it failed.
[[nodiscard]] IoResultCode WriteOutput(std::string_view text);

// While set, everything written to standard output goes to capture
// instead (a program that writes one JSON document collects its console
// lines into it); nullptr puts standard output back.
using OutputCapture = void (*)(std::string_view text);
void SetOutputCapture(OutputCapture capture);

// Writes "NAME: " (the program's name, once set), the text and the host's
// line end to standard error: advice for the operator beside the console
// lines. A write that fails has nowhere left to be reported: its code is
// kept, and a program that would end with 0 ends with it instead (Halt).
void WriteAdviceLine(std::string_view text);

// The code of the first advice line standard error did not take, IoOk when
// none was lost; ForgetLostAdvice puts it back to IoOk.
[[nodiscard]] IoResultCode LostAdvice();
void ForgetLostAdvice();

// The name advice lines start with.
void SetProgramName(std::string_view name);

// The progress line of a long run of records: on standard error, and only
// when it is a terminal, "NAME: record N of TOTAL (P%)", with ", M:SS left"
// once the records have been read for three seconds, first once the run
// has gone on for more than a second, then redrawn at most four times a
// second.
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

}  // namespace platform
