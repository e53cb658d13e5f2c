#pragma once
// How a stored record, and a file of them, shows which converted layout it
// is in. Each converted layout has a signature: what its tool writes into
// every record, checked on the record alone (the record number, text
// lengths, code ranges, the zeros it always writes, the codes it derives).
//
// The source layout has no signature. Its application may leave anything in
// the bytes the tools never read, zeros above all, and zeros are what the
// converted layouts write in most places: a source record may carry a
// signature by chance. So a signature is carried, or also proven by data
// where a source record that keeps zeros in the bytes the tools never read
// has none; a file is in a converted layout only when every record carries
// that layout's signature and at least one proves it.
#include <cstdint>

namespace records {

enum class SignatureMatch {
    None,     // the layout's tool never writes this record
    Carried,  // its tool may have written it, and so may the source's application
    Proven,   // carried, with data that a source record keeping zeros where the tools never read cannot hold
};

// Layout A's signature in the 18688 bytes of record `number` as PLYCONVA
// writes it: its invariants, Code481 derived from Code509, and the copy of
// the source's first ten bytes after the record agreeing with Value2 and
// Text6. Proven when Value2 or Text6 is not empty: the copy lies where the
// source layout keeps bytes the tools never read.
[[nodiscard]] SignatureMatch MatchLayoutA(const unsigned char* record, std::int32_t number);

// Layout B's signature in the 18688 bytes of record `number`: its
// invariants and Code481 derived from Code509. Proven when, read in the
// source layout, the record holds a nonzero byte that the tools never read
// there (layout B puts Value513's low half, the start of each second-table
// entry after the first, and LastTable 1..5 in such places).
[[nodiscard]] SignatureMatch MatchLayoutB(const unsigned char* record, std::int32_t number);

// Whether a record carries the layout's signature under the number its
// first field holds, for a caller that checks the number itself.
[[nodiscard]] bool CarriesLayoutA(const unsigned char* record);
[[nodiscard]] bool CarriesLayoutB(const unsigned char* record);

// What the records of a file say of its layout, noted one by one from
// record 0 on.
class LayoutEvidence {
public:
    void Note(const unsigned char* record, std::int32_t number);
    // Whether a converted layout still fits every record noted; once not,
    // reading on cannot change the answer.
    [[nodiscard]] bool Open() const { return a_.Fits || b_.Fits; }
    // 'A' or 'B' when every record noted carries that layout's signature and
    // one proves it (A when both do); 0 otherwise.
    [[nodiscard]] char Layout() const;

private:
    struct Fit {
        bool Fits = true;
        bool Proven = false;
        void Note(SignatureMatch match);
        [[nodiscard]] bool Holds() const { return Fits && Proven; }
    };
    Fit a_, b_;
};

}  // namespace records
