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

#include "view/field_printers.h"
#include "view/record_fields.h"

namespace {

constexpr int ExitUsage = 64;

constexpr char Usage[] =
    "usage: plyview [--layout source|a|b] [--record N] [--json] FILE\n"
    "Shows the player records of FILE field by field in the named layout\n"
    "(default source). Records are numbered from 0.\n"
    "  --layout L  source, a (the record and its SourceHead) or b\n"
    "  --record N  show record N only\n"
    "  --json      one JSON object per record, one per line\n"
    "  -h, --help  show this text\n"
    "Exit status: 0 shown, 1 a record past the end, a partial last record or\n"
    "a file that cannot be read, 64 wrong usage.\n";

struct Options {
    view::Layout Layout = view::Layout::Source;
    std::optional<unsigned long long> Record;
    bool Json = false;
    std::string File;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "plyview: %s\n%s", message.c_str(), Usage);
    std::exit(ExitUsage);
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

// An option's value, given as "--name=value" or as the next argument.
std::string_view OptionValue(std::string_view arg, std::string_view name, int& i, int argc, char** argv) {
    if (arg.size() > name.size()) return arg.substr(name.size() + 1);
    if (i + 1 >= argc) UsageError(std::string(name) + " needs a value");
    return argv[++i];
}

bool IsOption(std::string_view arg, std::string_view name) {
    return arg == name || (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=');
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    bool haveFile = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            std::fputs(Usage, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        } else if (!optionsEnded && arg == "--json") {
            options.Json = true;
        } else if (!optionsEnded && IsOption(arg, "--layout")) {
            const std::string_view value = OptionValue(arg, "--layout", i, argc, argv);
            const auto layout = ParseLayout(value);
            if (!layout) UsageError("unknown layout '" + std::string(value) + "'");
            options.Layout = *layout;
        } else if (!optionsEnded && IsOption(arg, "--record")) {
            const std::string_view value = OptionValue(arg, "--record", i, argc, argv);
            options.Record = ParseNumber(value);
            if (!options.Record) UsageError("record number '" + std::string(value) + "' is not a number");
        } else if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            UsageError("unknown option '" + std::string(arg) + "'");
        } else if (haveFile) {
            UsageError("more than one FILE");
        } else {
            options.File = arg;
            haveFile = true;
        }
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
        return 1;
    }
    std::FILE* in = kind == std::filesystem::file_type::regular ? std::fopen(file, "rb") : nullptr;
    const auto bytes = in != nullptr ? std::filesystem::file_size(options.File, error) : 0;
    if (in == nullptr || error) {
        std::fprintf(stderr, "plyview: %s is not a readable player file\n", file);
        if (in != nullptr) std::fclose(in);
        return 1;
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
            return 1;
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
            status = 1;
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
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "plyview: cannot write the output: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) { return Run(ParseArguments(argc, argv)); }
