#include "dos/output_streams.h"

#include "host/bounded_text.h"

namespace platform {

namespace {

bool outputClosed = false;
IoResultCode adviceLost = IoOk;
PathText programName;
OutputCapture outputCapture = nullptr;

// The progress line: first shown after ProgressDelay, redrawn no sooner
// than ProgressInterval after the last time, in milliseconds.
constexpr std::int64_t ProgressDelay = 1000;
constexpr std::int64_t ProgressInterval = 250;
// The time left is estimated, from the pace so far, once the records have
// been read for this long.
constexpr std::int64_t EstimateAfter = 3000;
struct Progress {
    PathText Program;
    std::int32_t Total = 0;
    std::int64_t Started = 0;
    std::int64_t Drawn = 0;
    std::size_t Shown = 0;  // characters of the line on the terminal, 0 when none
};
Progress progress;

// Writes all of the text: IoOk, or the code of the write that failed.
IoResultCode WriteStreamCode(Stream stream, std::string_view text) {
    while (!text.empty()) {
        const long long n = Host().WriteStream(stream, text.data(), text.size());
        if (n <= 0) {
            const HostErrorCode error = n < 0 ? Host().LastError() : ErrorOf(HostFailure::DiskFull);
            return DosErrorOf(error, IoKind::Write).Code;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return IoOk;
}

// Writes all of the text; false when a write failed.
bool Emit(Stream stream, std::string_view text) { return WriteStreamCode(stream, text) == IoOk; }

// Blanks the progress line and puts the cursor back at its start.
void EraseProgress() {
    if (progress.Shown == 0) return;
    MessageText blank("\r");
    for (std::size_t i = 0; i < progress.Shown; ++i) blank.Append(" ");
    blank.Append("\r");
    (void)Emit(Stream::Error, blank.View());  // a failed write has nowhere to be reported
    progress.Shown = 0;
}

}  // namespace

void InitStandardStreams() { Host().FillClosedStreams(outputClosed); }

bool OutputClosedAtStart() { return outputClosed; }

bool WriteAll(Stream stream, std::string_view text) {
    EraseProgress();
    if (stream == Stream::Output && outputCapture != nullptr) {
        outputCapture(text);
        return true;
    }
    return Emit(stream, text);
}

IoResultCode WriteOutput(std::string_view text) {
    EraseProgress();
    if (outputCapture != nullptr) {
        outputCapture(text);
        return IoOk;
    }
    if (outputClosed) return IoInvalidHandle;
    return WriteStreamCode(Stream::Output, text);
}

void SetProgramName(std::string_view name) { programName = PathText(name); }
void SetOutputCapture(OutputCapture capture) { outputCapture = capture; }

void WriteAdviceLine(std::string_view text) {
    MessageText line(programName.View());
    if (!line.Empty()) line.Append(": ");
    line.Append(text);
    line.Append(HostLineEnd());
    EraseProgress();
    const IoResultCode code = WriteStreamCode(Stream::Error, line.View());
    if (code != IoOk && adviceLost == IoOk) adviceLost = code;
}

IoResultCode LostAdvice() { return adviceLost; }
void ForgetLostAdvice() { adviceLost = IoOk; }

bool ProgressOn = false;

void StartProgress(std::string_view program, std::int32_t total) {
    EraseProgress();
    ProgressOn = Host().StreamIsTerminal(Stream::Error);
    progress.Program = PathText(program);
    progress.Total = total;
    progress.Started = ProgressOn ? Host().Milliseconds() : 0;
    progress.Drawn = progress.Started;
}

void UpdateProgress(std::int32_t record) {
    const std::int64_t now = Host().Milliseconds();
    if (now - progress.Started <= ProgressDelay || now - progress.Drawn < ProgressInterval) return;
    const std::int64_t done = static_cast<std::int64_t>(record) + 1;
    const std::int64_t total = progress.Total > 0 ? progress.Total : 1;
    MessageText line("\r");
    line.Append(progress.Program.View()).Append(": record ").AppendNumber(record + 1).Append(" of ");
    line.AppendNumber(progress.Total);
    line.Append(" (").AppendNumber(done * 100 / total).Append("%)");
    const std::int64_t elapsed = now - progress.Started;
    if (elapsed >= EstimateAfter) {
        // Whole seconds, rounded up: "M:SS left", or "H:MM:SS left".
        const std::int64_t remaining = done < total ? elapsed * (total - done) / done : 0;
        const std::int64_t seconds = (remaining + 999) / 1000;
        const auto twoDigits = [&line](std::int64_t n) {
            if (n < 10) line.Append("0");
            line.AppendNumber(n);
        };
        line.Append(", ");
        if (seconds >= 3600) {
            line.AppendNumber(seconds / 3600).Append(":");
            twoDigits(seconds / 60 % 60);
        } else {
            line.AppendNumber(seconds / 60);
        }
        line.Append(":");
        twoDigits(seconds % 60);
        line.Append(" left");
    }
    // The time left may shrink the line: blanks cover what the last one showed.
    while (line.Size() - 1 < progress.Shown) line.Append(" ");
    if (Emit(Stream::Error, line.View())) progress.Shown = line.Size() - 1;
    progress.Drawn = now;
}

void EndProgress() {
    EraseProgress();
    ProgressOn = false;
}

}  // namespace platform
