#pragma once
// What the fuzz targets share: a host that turns the end of the program into
// an exception and keeps the console, the cutting of an input into source
// records, and the checks of a range-error stop. A broken check prints what
// broke and aborts, which libFuzzer reports as a crash with the input saved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "memory_run.h"
#include "host/host.h"
#include "dos/runtime.h"
#include "record_invariants.h"
#include "records/layout_signature.h"
#include "records/record_fields.h"
#include "records/source_record.h"

namespace fuzz_support {

// Thrown where the program would end.
struct ProgramEnd {
    int Status;
};

class FuzzHost : public platform::HostSystem {
public:
    std::string Console;

    long long WriteStream(platform::Stream, const void* buffer, std::size_t count) override {
        Console.append(static_cast<const char*>(buffer), count);
        return static_cast<long long>(count);
    }
    [[noreturn]] void ExitProcess(int status) override { throw ProgramEnd{status}; }
};

// The host of every target, installed on first use; each input starts with
// an empty console and no error context, as a fresh program would.
inline FuzzHost& StartInput() {
    static FuzzHost host;
    if (&platform::Host() != &host) platform::SetHost(&host);
    host.Console.clear();
    platform::ExitChainHead = nullptr;
    platform::SetErrorContext("");
    return host;
}

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

// Records in an input of `size` bytes: every started record, at least one.
inline int RecordsIn(std::size_t size, int most) {
    const std::size_t started = (size + records::StoredRecordSize - 1) / records::StoredRecordSize;
    return static_cast<int>(std::clamp<std::size_t>(started, 1, static_cast<std::size_t>(most)));
}

// Fills the stored bytes of source with record `index` of the input, zero
// past the input's end. Bytes beyond the stored record are left as they are:
// zero, as in the run's buffer.
inline void LoadRecord(const std::uint8_t* data, std::size_t size, int index, records::SourcePlayerRecord& source) {
    const std::size_t start = static_cast<std::size_t>(index) * records::StoredRecordSize;
    const std::size_t available = start < size ? std::min(size - start, records::StoredRecordSize) : 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&source);
    if (available != 0) std::memcpy(bytes, data + start, available);
    std::memset(bytes + available, 0, records::StoredRecordSize - available);
}

// A range-error stop during record `number`: status 201, one console line
// "Runtime error 201 at record N, ...".
inline void ExpectRangeStop(const FuzzHost& host, const ProgramEnd& end, int number) {
    if (end.Status != 201) Fail("program ended with status " + std::to_string(end.Status) + ", not 201");
    const std::string prefix = "Runtime error 201 at record " + std::to_string(number) + ", ";
    const std::string& console = host.Console;
    if (console.compare(0, prefix.size(), prefix) != 0 || console.size() < prefix.size() + 3 ||
        console.compare(console.size() - 3, 3, ".\r\n") != 0 || console.find('\n') != console.size() - 1) {
        Fail("console after the stop is \"" + console + "\", not one line \"" + prefix + "...\"");
    }
}

// One field of a written record set to bytes of the input, as one plyedit
// --set may set it: the record must still carry its layout, mended in that
// field if anything broke. The field and its bytes come from the source
// record, so that every input checks one edit of its own.
inline void ExpectOneEditKeepsTheLayout(const unsigned char* written, std::int32_t number, records::Layout layout,
                                        const records::SourcePlayerRecord& source) {
    static unsigned char edited[records::StoredRecordSize];
    const auto* noise = reinterpret_cast<const unsigned char*>(&source);
    const auto fields = records::LayoutFields(layout);
    const std::size_t pick = std::size_t{noise[2]} | std::size_t{noise[3]} << 8 | std::size_t{noise[4]} << 16;
    const records::NamedField& field = fields[pick % fields.size()];
    std::memcpy(edited, written, sizeof edited);
    const std::size_t from = (noise[5] * std::size_t{256}) % (sizeof edited - field.Size + 1);
    std::memcpy(edited + field.Offset, noise + from, field.Size);
    const records::RecordSignature signature =
        layout == records::Layout::A ? records::JudgeLayoutA(edited, number) : records::JudgeLayoutB(edited, number);
    const std::string what = "record " + std::to_string(number) + " with " + field.Name + " set";
    if (signature.Match == records::SignatureMatch::None) Fail(what + " no longer carries its layout");
    const auto offset = static_cast<std::int32_t>(field.Offset);
    if (signature.Mended() && signature.Field != offset && signature.OrField != offset) {
        Fail(what + " is taken as mended in the field at byte " + std::to_string(signature.Field));
    }
}

// Writes source as record `number` of PLYCONVA's run and checks the outcome:
// a record with a code out of range stops the run with a range error, any
// other is written keeping layout A's invariants and carrying its
// signature. False when the run stopped.
inline bool WriteAndCheckA(FuzzHost& host, memory_run::RunA& run, const records::SourcePlayerRecord& source,
                           std::int16_t number) {
    const bool accepted = invariants::AcceptedByA(source);
    try {
        const records::DiskRecordA& disk = run.Write(source, number);
        if (!accepted) Fail("PLYCONVA wrote record " + std::to_string(number) + " although a code is out of range");
        const invariants::Violations broken = invariants::CheckDiskRecordA(disk, number, source);
        if (!broken.empty()) Fail("PLYCONVA record " + std::to_string(number) + ":\n" + invariants::Describe(broken));
        if (records::MatchLayoutA(reinterpret_cast<const unsigned char*>(&disk), number) == records::SignatureMatch::None) {
            Fail("PLYCONVA record " + std::to_string(number) + " does not carry layout A's signature");
        }
        ExpectOneEditKeepsTheLayout(reinterpret_cast<const unsigned char*>(&disk), number, records::Layout::A, source);
        return true;
    } catch (const ProgramEnd& end) {
        ExpectRangeStop(host, end, number);
        if (accepted) Fail("PLYCONVA stopped on record " + std::to_string(number) + " with every code in range");
        return false;
    }
}

// The same for PLYCONVB and layout B.
inline bool WriteAndCheckB(FuzzHost& host, memory_run::RunB& run, const records::SourcePlayerRecord& source,
                           std::int16_t number) {
    const bool accepted = invariants::AcceptedByB(source);
    try {
        const records::PlayerRecordB& record = run.Write(source, number);
        if (!accepted) Fail("PLYCONVB wrote record " + std::to_string(number) + " although a code is out of range");
        const invariants::Violations broken = invariants::CheckRecordB(record, number);
        if (!broken.empty()) Fail("PLYCONVB record " + std::to_string(number) + ":\n" + invariants::Describe(broken));
        if (records::MatchLayoutB(reinterpret_cast<const unsigned char*>(&record), number) == records::SignatureMatch::None) {
            Fail("PLYCONVB record " + std::to_string(number) + " does not carry layout B's signature");
        }
        ExpectOneEditKeepsTheLayout(reinterpret_cast<const unsigned char*>(&record), number, records::Layout::B, source);
        return true;
    } catch (const ProgramEnd& end) {
        ExpectRangeStop(host, end, number);
        if (accepted) Fail("PLYCONVB stopped on record " + std::to_string(number) + " with every code in range");
        return false;
    }
}

}  // namespace fuzz_support

namespace fuzz_support {

// Offsets in a source record of the bytes that decide a conversion's path:
// the five codes of each entry index and the text length bytes.
inline std::size_t FirstEntryAt(int k, std::size_t field) {
    return offsetof(records::SourcePlayerRecord, FirstTable) + static_cast<std::size_t>(k - 1) * sizeof(records::SourceEntry1) + field;
}
inline std::size_t SecondEntryAt(int k, std::size_t field) {
    return offsetof(records::SourcePlayerRecord, SecondTable) + static_cast<std::size_t>(k - 1) * sizeof(records::SourceEntry2) + field;
}

// A structure-aware mutation: usually libFuzzer's own, otherwise one code or
// text length byte of one record set to a value at or next to the edge of a
// range or a code map. Blind byte mutations find such a value in such a place
// only rarely. The input grows to the whole record the byte lies in.
inline std::size_t MutateRecords(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed,
                                 std::size_t (*mutate)(std::uint8_t*, std::size_t, std::size_t)) {
    static constexpr std::uint8_t edges[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,  14, 17,
                                             18, 19, 21, 22, 23, 31, 32, 33, 60, 61, 85, 86, 127, 128, 200, 255};
    std::uint32_t random = seed * 2654435761u + 1;
    auto next = [&random](std::uint32_t below) {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random % below;
    };
    const std::size_t room = maxSize / records::StoredRecordSize;
    if (room == 0 || next(3) == 0) return mutate(data, size, maxSize);

    const std::size_t record = next(static_cast<std::uint32_t>(room));
    const int k = static_cast<int>(next(5)) + 1;
    std::size_t at = 0;
    switch (next(9)) {
        case 0: at = FirstEntryAt(k, offsetof(records::FirstEntryHead, Code509)); break;
        case 1: at = SecondEntryAt(k, offsetof(records::SourceEntry2, Code471)); break;
        case 2: at = SecondEntryAt(k, offsetof(records::SourceEntry2, Code475)); break;
        case 3: at = SecondEntryAt(k, offsetof(records::SourceEntry2, Code476)); break;
        case 4: at = SecondEntryAt(k, offsetof(records::SourceEntry2, Code481)); break;
        case 5: at = FirstEntryAt(k, offsetof(records::FirstEntryHead, Text2)); break;
        case 6: at = SecondEntryAt(k, offsetof(records::SourceEntry2, Texts0) + next(5) * 86); break;
        case 7: at = offsetof(records::RecordTop, Text6); break;
        default: at = offsetof(records::RecordTop, Text21); break;
    }
    at += record * records::StoredRecordSize;
    const std::size_t end = (record + 1) * records::StoredRecordSize;
    if (size < end) {
        std::memset(data + size, 0, end - size);
        size = end;
    }
    data[at] = next(4) == 0 ? static_cast<std::uint8_t>(next(256)) : edges[next(sizeof edges)];
    return size;
}

}  // namespace fuzz_support
