#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace vell::cp1252 {

// One byte, one character, for every byte: the five bytes the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same number, so any file comes back byte for byte.
char16_t toUnicode(unsigned char byte);

// The byte for a UTF-16 unit, or -1 when the code page has none (a
// surrogate is never one).
int fromUnicode(char16_t unit);

// Appends the characters of `bytes` to `out`.
void decode(QByteArrayView bytes, QString &out);
QString decode(QByteArrayView bytes);

// Turns text handed over in pieces into bytes. A character the code page
// cannot hold becomes one "?", a surrogate pair included, even when the
// pair is split between two pieces.
class Encoder {
public:
    void encode(QStringView piece, QByteArray &out);
    // Ends the text: a high surrogate left waiting becomes "?".
    void finish(QByteArray &out);
    // Characters written as "?" so far.
    std::int64_t unmappable() const { return unmappable_; }

private:
    std::int64_t unmappable_ = 0;
    bool pendingHigh_ = false;
};

QByteArray encode(QStringView text, std::int64_t *unmappable = nullptr);

// The same characters straight to and from UTF-8, without UTF-16 between.
// Appends the UTF-8 of `bytes` to `out`.
void toUtf8(QByteArrayView bytes, QByteArray &out);
// Exactly the size toUtf8 gives; cheap enough to make room before
// converting.
std::int64_t utf8Size(QByteArrayView bytes);

// Turns UTF-8 handed over in pieces into bytes, as Encoder does: a character
// the code page cannot hold becomes one "?", and so does each byte that is
// not part of a UTF-8 character. A piece may end inside a character.
class Utf8Encoder {
public:
    void encode(QByteArrayView piece, QByteArray &out);
    // Ends the text: a character left incomplete becomes "?" for each byte.
    void finish(QByteArray &out);
    std::int64_t unmappable() const { return unmappable_; }

private:
    std::int64_t unmappable_ = 0;
    char pending_[4] = {};
    int pendingSize_ = 0;
};

} // namespace vell::cp1252
