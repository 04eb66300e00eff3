/*
 * Turns the bytes of file names into text and back without loss. decodeFileName tries a whole
 * UTF-8 character at each position through utf8Character and falls back to keeping one byte as a
 * lone surrogate. forEachUnit is the one place that tells pairs, kept bytes and other units apart;
 * encodeFileName and displayFileName differ only in what they do with each kind. Nothing here
 * holds state between calls.
 */
#include "codecs/FileNames.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace vell {

namespace {

// Bytes below 0x80 are ASCII and never need keeping, so the range starts at 0xDC80: byte 0xE9 is
// kept as 0xDCE9, and taking off the base gives 0xE9 back.
constexpr char16_t FirstKeptByte = 0xDC80;
constexpr char16_t LastKeptByte = 0xDCFF;
constexpr char16_t KeptByteBase = 0xDC00;

bool isKeptByte(char16_t unit)
{
    return unit >= FirstKeptByte && unit <= LastKeptByte;
}

// Does not check for surrogates, which would come out as three bytes; encodeFileName replaces them
// first.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// The well-formed UTF-8 sequences, by their first byte: how long they are
// and which second bytes they allow, which rules out overlong forms,
// surrogates and anything past U+10FFFF.
struct Utf8Lead {
    unsigned char first, last;
    int length;
    unsigned char payload;
    unsigned char secondLow, secondHigh;
};
// Bytes 0x80 to 0xC1 and 0xF5 up match no row. The 0xED row stops at 0x9F, so the bytes ED B3 A9
// do not decode to U+DCE9, which would be mistaken for a kept 0xE9.
constexpr Utf8Lead Utf8Leads[] = {
    {0xC2, 0xDF, 2, 0x1F, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0x0F, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x0F, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x0F, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x0F, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x07, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x07, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x07, 0x80, 0x8F},
};

// The length of the UTF-8 character starting at `at`, and the character;
// 0 when the bytes there are not one.
int utf8Character(const unsigned char *bytes, qsizetype size, qsizetype at, char32_t &c)
{
    const unsigned char lead = bytes[at];
    for (const Utf8Lead &l : Utf8Leads) {
        if (lead < l.first || lead > l.last)
            continue;
        // Cut off by the end of the name: its bytes are then kept one by one.
        if (size - at < l.length)
            return 0;
        c = lead & l.payload;
        for (int k = 1; k < l.length; ++k) {
            const unsigned char next = bytes[at + k];
            // Only the second byte has the row's narrower range: E0 80 80 fails here, 0x80 being
            // below 0xA0.
            if (next < (k == 1 ? l.secondLow : 0x80) || next > (k == 1 ? l.secondHigh : 0xBF))
                return 0;
            c = (c << 6) | (next & 0x3F);
        }
        return l.length;
    }
    return 0;
}

// Walks a name's units, calling `pair` for a surrogate pair, `kept` for a
// byte kept as a lone surrogate and `single` for any other unit.
template <typename Pair, typename Kept, typename Single>
void forEachUnit(QStringView name, Pair pair, Kept kept, Single single)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        // Pairs come first, as a pair's low half may lie in the kept range: U+1F4A9 is D83D DCA9.
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            pair(QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (isKeptByte(u)) {
            kept((unsigned char)(u - KeptByteBase));
        } else {
            single(u);
        }
    }
}

} // namespace

QString decodeFileName(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    QString name;
    // Enough for any name: no byte sequence gives more units than it has bytes.
    name.reserve(size);
    for (qsizetype at = 0; at < size;) {
        if (data[at] < 0x80) {
            name.append(QChar(char16_t(data[at++])));
            continue;
        }
        char32_t c = 0;
        const int length = utf8Character(data, size, at, c);
        if (length == 0) {
            // Takes one byte only, so the next is tried afresh: E9 41 42 gives U+DCE9, then A and
            // B.
            name.append(QChar(char16_t(KeptByteBase + data[at++])));
            continue;
        }
        if (c >= 0x10000) {
            name.append(QChar(QChar::highSurrogate(c)));
            name.append(QChar(QChar::lowSurrogate(c)));
        } else {
            name.append(QChar(char16_t(c)));
        }
        at += length;
    }
    return name;
}

QByteArray encodeFileName(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    forEachUnit(
        name, [&](char32_t c) { appendUtf8(bytes, c); }, [&](unsigned char b) { bytes.append(char(b)); },
        [&](char16_t u) { appendUtf8(bytes, QChar::isSurrogate(u) ? char32_t(QChar::ReplacementCharacter) : u); });
    return bytes;
}

bool qtCannotReach(QStringView name)
{
    return QFile::encodeName(name.toString()) != encodeFileName(name);
}

QString displayFileName(QStringView name)
{
    QString shown;
    shown.reserve(name.size());
    forEachUnit(
        name,
        [&](char32_t c) {
            shown.append(QChar(QChar::highSurrogate(c)));
            shown.append(QChar(QChar::lowSurrogate(c)));
        },
        [&](unsigned char) { shown.append(QChar(QChar::ReplacementCharacter)); },
        [&](char16_t u) { shown.append(QChar(QChar::isSurrogate(u) ? char16_t(QChar::ReplacementCharacter) : u)); });
    return shown;
}

QStringList decodeArguments(int argc, char *const argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << decodeFileName(argv[i]);
    return arguments;
}

QString currentFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE alone means the buffer is too short; retrying any other failure, such as a
        // deleted folder, could loop without end.
        if (errno != ERANGE)
            return QDir::currentPath();
        buffer.resize(buffer.size() * 2);
    }
    return decodeFileName(buffer.data());
}

} // namespace vell
