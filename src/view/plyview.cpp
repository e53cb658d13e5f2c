// plyview: shows the player records of a file field by field, in the source
// layout or in layout A or B, as text or as one JSON object per record. It
// only reads the file.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manual/command_line.h"
#include "manual/help_text.h"
#include "view/field_printers.h"
#include "view/record_fields.h"

namespace {

const manual::Manual& Manual = manual::PlyviewManual;

struct Options {
    view::Layout Layout = view::Layout::Source;
    std::optional<unsigned long long> Record;
    bool Json = false;
    std::string File;
};


// Ends with status 0 once standard output has taken everything, else 1.
[[noreturn]] void EndAfterOutput() { std::exit(std::fflush(stdout) == 0 ? manual::DoneStatus : manual::FailedStatus); }

[[noreturn]] void UsageError(std::string_view problem) {
    manual::WriteUsageError(Manual, problem, &manual::ToStandardError);
    std::exit(manual::UsageStatus);
}

std::optional<view::Layout> ParseLayout(std::string_view name) {
    if (name == "source") return view::Layout::Source;
    if (name == "a") return view::Layout::A;
    if (name == "b") return view::Layout::B;
    return std::nullopt;
}

std::optional<unsigned long long> ParseNumber(std::string_view text) {
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    bool haveFile = false;
    bool help = false;
    bool version = false;
    manual::CommandLine line(Manual.Options, argc, argv);
    manual::Argument argument;
    while (line.Next(argument)) {
        if (argument.What == manual::Argument::Operand) {
            if (haveFile) UsageError("more than one FILE");
            options.File = argument.Value;
            haveFile = true;
            continue;
        }
        if (argument.What != manual::Argument::Known) UsageError(manual::Problem(argument).View());
        switch (argument.Row->Id) {
            case manual::HelpOption: help = true; break;
            case manual::VersionOption: version = true; break;
            case manual::JsonOption: options.Json = true; break;
            case manual::LayoutOption: {
                const auto layout = ParseLayout(argument.Value);
                if (!layout) UsageError("unknown layout '" + std::string(argument.Value) + "'");
                options.Layout = *layout;
                break;
            }
            case manual::RecordOption:
                options.Record = ParseNumber(argument.Value);
                if (!options.Record) UsageError("record number '" + std::string(argument.Value) + "' is not a number");
                break;
            default: break;
        }
    }
    if (help) {
        manual::WriteHelp(Manual, &manual::ToStandardOutput);
        EndAfterOutput();
    }
    if (version) {
        manual::WriteVersion(Manual, PLYCONV_VERSION, &manual::ToStandardOutput);
        EndAfterOutput();
    }
    if (!haveFile) UsageError("no FILE given");
    return options;
}

std::string Show(const Options& options, std::span<const std::uint8_t, view::StoredRecordSize> image) {
    std::string out;
    if (options.Json) {
        view::JsonBuilder json;
        view::WalkRecord(options.Layout, image, json);
        out = json.Result().dump();
        out += '\n';
    } else {
        view::TextPrinter printer(out);
        view::WalkRecord(options.Layout, image, printer);
    }
    return out;
}

int Run(const Options& options) {
    const char* file = options.File.c_str();
    std::error_code error;
    const auto kind = std::filesystem::status(options.File, error).type();
    if (error) {
        std::fprintf(stderr, "plyview: cannot open %s: %s\n", file, error.message().c_str());
        return manual::FailedStatus;
    }
    std::FILE* in = kind == std::filesystem::file_type::regular ? std::fopen(file, "rb") : nullptr;
    const auto bytes = in != nullptr ? std::filesystem::file_size(options.File, error) : 0;
    if (in == nullptr || error) {
        std::fprintf(stderr, "plyview: %s is not a readable player file\n", file);
        if (in != nullptr) std::fclose(in);
        return manual::FailedStatus;
    }
    const auto size = static_cast<unsigned long long>(bytes);
    const unsigned long long count = size / view::StoredRecordSize;
    const unsigned long long partial = size % view::StoredRecordSize;
    int status = 0;

    unsigned long long first = 0;
    unsigned long long last = count;
    if (options.Record) {
        if (*options.Record >= count) {
            std::fprintf(stderr, "plyview: record %llu is past the end of %s, which holds %llu whole records\n",
                         *options.Record, file, count);
            std::fclose(in);
            return manual::FailedStatus;
        }
        first = *options.Record;
        last = first + 1;
    }

    std::vector<std::uint8_t> image(view::StoredRecordSize);
    // Records up to the largest player file lie within a long's reach on every host.
    if (std::fseek(in, static_cast<long>(first * view::StoredRecordSize), SEEK_SET) != 0) last = first;
    for (unsigned long long i = first; i < last; ++i) {
        if (std::fread(image.data(), 1, image.size(), in) != image.size()) {
            std::fprintf(stderr, "plyview: cannot read record %llu of %s: %s\n", i, file,
                         std::ferror(in) != 0 ? std::strerror(errno) : "the file ended early");
            status = manual::FailedStatus;
            break;
        }
        std::string text = Show(options, std::span<const std::uint8_t, view::StoredRecordSize>(image));
        if (!options.Json) text = "# record " + std::to_string(i) + "\n" + text + (i + 1 < last ? "\n" : "");
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) break;
    }
    std::fclose(in);

    if (partial != 0) {
        std::fprintf(stderr,
                     "plyview: %s is %llu bytes, not a whole number of %zu-byte records; "
                     "the last %llu bytes are not shown\n",
                     file, size, view::StoredRecordSize, partial);
        status = manual::FailedStatus;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "plyview: cannot write the output: %s\n", std::strerror(errno));
        status = manual::FailedStatus;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) { return Run(ParseArguments(argc, argv)); }
