#pragma once
// How a stored record, and a file of them, shows which converted layout it
// is in. Each converted layout has a signature: what its tool writes into
// every record, checked on the record alone (the record number, text
// lengths, code ranges, the zeros it always writes, the codes it derives,
// and for layout A the copy of the source's first ten bytes).
//
// The signature is judged part by part, each part within the field (or the
// pair of fields) that holds it. An edit of one field (plyedit's --set) can
// break only parts within that field, so a record whose broken parts all lie
// within one field still carries the layout, mended in that field; parts
// broken in two fields are no edit's work, and random or source data breaks
// hundreds.
//
// The source layout has no signature. Its application may leave anything in
// the bytes the tools never read, zeros above all, and zeros are what the
// converted layouts write in most places: a source record may carry a
// signature by chance. So a signature is carried, or also proven: by a
// nonzero byte where the source layout keeps bytes the tools never read,
// which a source record keeping zeros there cannot hold. A file is in a
// converted layout only when every record carries that layout's signature
// (each mended in one field at most) and at least one proves it.
#include <cstddef>
#include <cstdint>

namespace records {

enum class SignatureMatch {
    None,     // the layout's tool never writes this record, nor one edit of what it writes
    Carried,  // its tool may have written it, and so may the source's application
    Proven,   // carried, with data that a source record keeping zeros where the tools never read cannot hold
};

// What one record shows of a layout's signature.
struct RecordSignature {
    static constexpr std::int32_t NoField = -1;
    SignatureMatch Match = SignatureMatch::None;
    // With a Match other than None: the offset in the record of the field in
    // which every broken part lies, and of the other field a broken part
    // that spans two names (Value2 and its copy in SourceHead, Code509 and
    // the Code481 derived from it); NoField when nothing is broken.
    std::int32_t Field = NoField;
    std::int32_t OrField = NoField;
    [[nodiscard]] bool Mended() const { return Match != SignatureMatch::None && Field != NoField; }
    // The whole signature, no part broken.
    [[nodiscard]] bool Whole() const { return Match != SignatureMatch::None && Field == NoField; }
};

// Layout A's signature in the 18688 bytes of record `number` as PLYCONVA
// writes it: its invariants, Code481 derived from Code509, and the copy of
// the source's first ten bytes after the record agreeing with Value2 and
// Text6.
[[nodiscard]] RecordSignature JudgeLayoutA(const unsigned char* record, std::int32_t number);

// Layout B's signature in the 18688 bytes of record `number`: its
// invariants and Code481 derived from Code509.
[[nodiscard]] RecordSignature JudgeLayoutB(const unsigned char* record, std::int32_t number);

// The whole signature only: None for a record with any part broken.
[[nodiscard]] SignatureMatch MatchLayoutA(const unsigned char* record, std::int32_t number);
[[nodiscard]] SignatureMatch MatchLayoutB(const unsigned char* record, std::int32_t number);

// Whether a record carries the layout's whole signature under the number its
// first field holds, for a caller that checks the number itself.
[[nodiscard]] bool CarriesLayoutA(const unsigned char* record);
[[nodiscard]] bool CarriesLayoutB(const unsigned char* record);

// Whether the record holds a nonzero byte where the source layout keeps
// bytes the tools never read (Bytes103, the unread bytes of every entry,
// UntouchedArea and LastTable 6..15).
[[nodiscard]] bool NonzeroWhereSourceIsUnread(const unsigned char* record);

// What the records of a file say of its layout, noted one by one from
// record 0 on.
class LayoutEvidence {
public:
    void Note(const unsigned char* record, std::int32_t number);
    // Whether a converted layout still fits every record noted; once not,
    // reading on cannot change the answer.
    [[nodiscard]] bool Open() const { return a_.Fits || b_.Fits; }
    // 'A' or 'B' when every record noted carries that layout's signature and
    // one proves it; 0 otherwise. A nearly empty record may carry both: then
    // the layout with fewer records mended, and A only where a record holds
    // the copy of a source's first bytes that PLYCONVA writes after it (B
    // writes zeros there).
    [[nodiscard]] char Layout() const;
    // Whether every record noted carries that layout ('A' or 'B'), proven or not.
    [[nodiscard]] bool Carries(char layout) const { return layout == 'A' ? a_.Fits : layout == 'B' && b_.Fits; }
    // Whether every record noted carries that layout ('A' or 'B') and one
    // proves it, whichever Layout() prefers.
    [[nodiscard]] bool Holds(char layout) const { return layout == 'A' ? a_.Holds() : layout == 'B' && b_.Holds(); }
    // Of the layout Layout() gives: the records noted that carry it mended
    // in one field, and the first of them (-1 when none is).
    [[nodiscard]] std::int64_t MendedRecords() const;
    [[nodiscard]] std::int32_t FirstMended() const;

private:
    struct Fit {
        bool Fits = true;
        bool Proven = false;
        std::int64_t Mended = 0;
        std::int32_t FirstMended = -1;
        bool Copy = false;  // layout A: a record with a nonzero byte in SourceHead
        void Note(const RecordSignature& signature, std::int32_t number);
        [[nodiscard]] bool Holds() const { return Fits && Proven; }
    };
    [[nodiscard]] const Fit* Found() const;
    Fit a_, b_;
};

}  // namespace records
