#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// UTF-16 files, in either byte order, to and from the UTF-8 the text is
// handed over in.
namespace vell::utf16 {

enum class ByteOrder { Little, Big };

// The mark that begins a UTF-16 file of that byte order.
QByteArrayView markOf(ByteOrder order);

// Turns UTF-16 bytes handed over in pieces into UTF-8, checking them: a
// surrogate without its other half makes them UTF-16 no longer. A piece may
// end anywhere, inside a unit or between the two halves of a pair.
class Decoder {
public:
    explicit Decoder(ByteOrder order) : order_(order) {}

    // Appends to `out` the UTF-8 of the whole characters the bytes so far
    // end, and adds their UTF-16 units to `units`; false once the bytes
    // cannot be UTF-16, and from then on.
    bool decode(QByteArrayView bytes, QByteArray &out, std::int64_t &units);
    // The same check, counting only: the UTF-8 bytes decode would append.
    bool count(QByteArrayView bytes, std::int64_t &utf8Bytes);
    bool valid() const { return valid_; }
    // The bytes taken are UTF-16 to their end: valid, of an even length, no
    // pair left open.
    bool complete() const { return valid_ && oddSize_ == 0 && high_ == 0; }

private:
    template <typename Sink, typename Ascii> bool walk(QByteArrayView bytes, Sink &&sink, Ascii &&ascii);

    ByteOrder order_;
    bool valid_ = true;
    unsigned char odd_ = 0; // the first byte of a unit the last piece cut
    int oddSize_ = 0;
    char16_t high_ = 0; // a high surrogate waiting for its low one
};

// Appends to `out` the UTF-16 of `utf8`, which holds whole characters of
// valid UTF-8.
void encode(QByteArrayView utf8, ByteOrder order, QByteArray &out);

} // namespace vell::utf16
