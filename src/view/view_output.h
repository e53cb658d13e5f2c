#pragma once
// plyview's two streams, written through the host: standard output, which
// scripts read, and its lines on standard error. Each "\n" goes out as the
// host's line end. A write to standard output that fails is remembered
// with the host's error, for the line that ends the program with 1.
#include <string>
#include <string_view>

#include "host/host.h"

namespace view {

// What a host error says, as the C library words it ("No such file or
// directory"), on Windows too where the error has a C library meaning.
[[nodiscard]] std::string Reason(platform::HostErrorCode error);

// Writes the text to standard output; false when a write failed.
bool WriteOutput(std::string_view text);

// Whether a write to standard output failed, and the line that says so:
// "cannot write the output: REASON".
[[nodiscard]] bool OutputFailed();
[[nodiscard]] std::string OutputFailure();

// Writes "plyview: MESSAGE" on standard error; answers 1, the status of a
// file that cannot be read. A line standard error does not take is lost.
int Problem(std::string_view message);

// Line sinks of --help, --version and the usage error.
void ToOutput(std::string_view line);
void ToError(std::string_view line);

// The streams as the program starts with them: no write failed yet.
void StartOutput();

}  // namespace view
