#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace vell {

// UTF-16 positions over a UTF-8 text held elsewhere, told of every change.
// The text is kept as consecutive blocks of bytes with their UTF-16 units
// counted, so that a conversion counts at most one block, a change touches
// the blocks it falls in, and loading counts each byte once.
//
// A byte counts by its kind alone: a continuation byte (0x80-0xBF) 0, a
// lead of four bytes (0xF0-0xFF) 2, any other 1. For UTF-8 that is its
// UTF-16 length, and any range can be counted without finding where its
// characters start.
class Utf16Index {
public:
    // `count` bytes of the text from `at`, contiguous.
    using Bytes = std::function<const char *(std::int64_t at, std::int64_t count)>;

    explicit Utf16Index(Bytes bytes, std::int64_t blockBytes = 16 * 1024);

    // The text is now `length` bytes that the index knows nothing of.
    // `between`, if any, is called between slices of 64 MiB.
    void rebuild(std::int64_t length, const std::function<void()> &between = {});
    // `count` bytes are in the text at `at`, readable.
    void inserted(std::int64_t at, std::int64_t count);
    // `count` bytes at `at` are about to go; they are still readable.
    void removing(std::int64_t at, std::int64_t count);
    // For an index built ahead of its text, stretch by stretch: `count`
    // bytes at the end whose `units` are known already, or the bytes at `p`,
    // counted here.
    void append(std::int64_t count, std::int64_t units);
    void appendCounting(const char *p, std::int64_t count);
    // Takes the counts of `other`, an index of the text this one is now
    // over; `other` is left empty.
    void adopt(Utf16Index &other);

    std::int64_t bytes() const { return totalBytes_; }
    std::int64_t units() const { return totalUnits_; }
    // The units of the bytes before `byte`.
    std::int64_t unitsAt(std::int64_t byte) const;

    // Where a UTF-16 position falls: the start of the character that holds
    // it, and whether it is after the first half of a surrogate pair.
    struct Locus {
        std::int64_t byte = 0;
        bool insidePair = false;
        int charBytes = 0; // of the character at `byte` when insidePair
    };
    Locus locate(std::int64_t units) const;

    // UTF-16 units of `n` bytes.
    static std::int64_t count(const char *p, std::int64_t n);
    // The same over a document that may hold display breaks (C2 85, which
    // weigh nothing) and escaped U+0085 (FE, one unit): a break's 85 weighs
    // -1 after its C2, so that any range between characters still counts
    // without finding where they start. `before`: the byte before `p`, 0 at
    // the start.
    static std::int64_t countMarked(const char *p, std::int64_t n, char before);

    // From now on the text may hold breaks and escaped U+0085; it holds
    // none yet. It stays so until rebuilt for another text.
    void allowMarks() { marked_ = true; }
    bool marked() const { return marked_; }

private:
    struct Block {
        std::int64_t bytes;
        std::int64_t units;
    };

    std::size_t blockAtByte(std::int64_t byte) const;
    std::size_t blockAtUnits(std::int64_t units) const;
    void settleStarts() const;
    void touched(std::size_t block) { startsValid_ = std::min(startsValid_, block + 1); }
    std::int64_t countText(std::int64_t at, std::int64_t n) const;
    // Blocks of the usual size for `n` bytes from `at`, inserted before
    // `block`.
    void insertBlocks(std::size_t block, std::int64_t at, std::int64_t n);

    Bytes bytes_;
    std::int64_t blockBytes_;
    std::vector<Block> blocks_;
    std::int64_t totalBytes_ = 0;
    std::int64_t totalUnits_ = 0;
    // Where each block starts, right for the blocks before startsValid_.
    mutable std::vector<std::int64_t> byteStarts_;
    mutable std::vector<std::int64_t> unitStarts_;
    mutable std::size_t startsValid_ = 0;
    bool marked_ = false;
};

} // namespace vell
