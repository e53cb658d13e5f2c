// make-players FILE COUNT [SEED]: writes a sample player file of COUNT
// records (0 to 32768) that both tools convert.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "sample_players.h"

namespace {

records::SourcePlayerRecord Record{};

bool ParseNumber(std::string_view text, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long count = 0;
    unsigned long seed = 1;
    if (argc < 3 || argc > 4 || !ParseNumber(argv[2], count) || count > 32768 ||
        (argc == 4 && (!ParseNumber(argv[3], seed) || seed > 0xFFFFFFFFul))) {
        std::fprintf(stderr, "Usage: make-players FILE COUNT [SEED]   (COUNT 0 to 32768)\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make-players: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    bool written = true;
    for (unsigned long i = 0; i < count && written; ++i) {
        sample::FillSampleRecord(static_cast<std::uint32_t>(seed), static_cast<std::int32_t>(i), Record);
        written = std::fwrite(&Record, records::SourceStoredSize, 1, file) == 1;
    }
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make-players: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
