/*
 * Builds a table of byte sequences, each with the text expected from it and the character set it
 * is expected to be read in. A French sample is encoded in several ways, then marked, repeated,
 * cut or damaged to make most of the rows. Rows in UTF-8 or UTF-16 state their text independently
 * of the bytes, while Windows-1252 rows derive it by decoding all their bytes. The caller chooses
 * how long the long samples are, so that they can exceed its own block size.
 */
#pragma once

// Files' bytes, what the text shows of them and the character set they are
// read in: one table for the core's tests and the real control's.

#include "codecs/Windows1252.h"
#include "shared/CharacterSet.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vell {

// Every character here exists in Windows-1252, including œ, € and the dash, so the same text can
// be encoded in each character set without loss. It mixes the three line ends, CR LF, CR alone and
// LF alone, which must all come through unchanged.
inline const QString French = QStringLiteral("Café crème — « déjà vu »\r\nœuvre à 10 €\rfin\n");

struct ByteSample {
    const char *name;
    QByteArray bytes;
    QString shown;
    CharacterSet set;
};

// The UTF-16 bytes of `text`, after the mark of that byte order unless
// `mark` is false.
inline QByteArray utf16Bytes(const QString &text, CharacterSet set, bool mark = true)
{
    // Any set other than big-endian UTF-16 is written as little-endian.
    const bool big = set == CharacterSet::Utf16BigEndian;
    QByteArray bytes;
    if (mark)
        bytes = big ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes.append(big ? high : low).append(big ? low : high);
    }
    return bytes;
}

// `longBytes`: the size of the samples meant to span several of the blocks
// a file is read in.
inline std::vector<ByteSample> byteSamples(qsizetype longBytes)
{
    const QByteArray utf8 = French.toUtf8();
    const QByteArray bom("\xEF\xBB\xBF");
    QByteArray long8;
    // Whole copies are added until the size is reached, so the result may be longer than asked but
    // never ends inside a character. A size of zero leaves it empty.
    while (long8.size() < longBytes)
        long8 += utf8;
    // For bytes that fit neither UTF-8 nor marked UTF-16, and for plain ASCII and empty files. A
    // mark in front is decoded like the other bytes and so shows up in the text.
    auto windows1252 = [](const char *name, const QByteArray &bytes) {
        return ByteSample{name, bytes, cp1252::decode(bytes), CharacterSet::Windows1252};
    };
    // Only one leading mark is taken off: of two, the second stays in the text as U+FEFF. A single
    // bad sequence, even in the last byte of a long sample, turns the whole file into
    // Windows-1252, so a reader cannot settle the set from the first block.
    return {
        windows1252("Windows-1252 French", cp1252::encode(French)),
        {"UTF-8 French", utf8, French, CharacterSet::Utf8},
        windows1252("ASCII", "plain text\r\nand more\n"),
        // The mark stays with the file, out of the text.
        {"UTF-8 with a byte-order mark", bom + utf8, French, CharacterSet::Utf8},
        {"a byte-order mark alone", bom, QString(), CharacterSet::Utf8},
        {"a byte-order mark before ASCII", bom + "plain\r\n", "plain\r\n", CharacterSet::Utf8},
        {"two byte-order marks", bom + bom + utf8, QChar(0xFEFF) + French, CharacterSet::Utf8},
        windows1252("a byte-order mark before bytes that are not UTF-8", bom + "\xE9t\xE9"),
        {"UTF-16 LE", utf16Bytes(French, CharacterSet::Utf16LittleEndian), French, CharacterSet::Utf16LittleEndian},
        {"UTF-16 BE", utf16Bytes(French, CharacterSet::Utf16BigEndian), French, CharacterSet::Utf16BigEndian},
        {"UTF-16 LE above U+FFFF", utf16Bytes(QStringLiteral("a😀\r\n𝄞b"), CharacterSet::Utf16LittleEndian),
         QStringLiteral("a😀\r\n𝄞b"), CharacterSet::Utf16LittleEndian},
        {"UTF-16 BE above U+FFFF", utf16Bytes(QStringLiteral("a😀\r\n𝄞b"), CharacterSet::Utf16BigEndian),
         QStringLiteral("a😀\r\n𝄞b"), CharacterSet::Utf16BigEndian},
        {"UTF-16 LE of many blocks", utf16Bytes(QString::fromUtf8(long8), CharacterSet::Utf16LittleEndian),
         QString::fromUtf8(long8), CharacterSet::Utf16LittleEndian},
        {"a UTF-16 LE mark alone", "\xFF\xFE", QString(), CharacterSet::Utf16LittleEndian},
        {"a UTF-16 BE mark alone", "\xFE\xFF", QString(), CharacterSet::Utf16BigEndian},
        {"UTF-16 LE holding NUL and a mark",
         utf16Bytes(QString(QChar(0)) + QChar(0xFEFF) + "x", CharacterSet::Utf16LittleEndian),
         QString(QChar(0)) + QChar(0xFEFF) + "x", CharacterSet::Utf16LittleEndian},
        windows1252("UTF-16 LE of an odd length", utf16Bytes(French, CharacterSet::Utf16LittleEndian) + "x"),
        windows1252("UTF-16 BE, a high surrogate alone",
                    utf16Bytes(QStringLiteral("ab") + QChar(0xD83D) + "c", CharacterSet::Utf16BigEndian)),
        windows1252("UTF-16 LE, a low surrogate alone",
                    utf16Bytes(QStringLiteral("ab") + QChar(0xDE00) + "c", CharacterSet::Utf16LittleEndian)),
        windows1252("UTF-16 LE, a high surrogate last",
                    utf16Bytes(QStringLiteral("ab") + QChar(0xD83D), CharacterSet::Utf16LittleEndian)),
        windows1252("UTF-16 LE without a mark", utf16Bytes(French, CharacterSet::Utf16LittleEndian, false)),
        {"UTF-8 of many blocks", long8, QString::fromUtf8(long8), CharacterSet::Utf8},
        windows1252("UTF-8, one invalid byte near the start", "D\xE9j" + utf8),
        windows1252("UTF-8, an invalid last byte", utf8 + "\xE9"),
        windows1252("UTF-8 of many blocks, an invalid last byte", long8 + "\xFF"),
        windows1252("UTF-8, an overlong slash", utf8 + "\xC0\xAF" + utf8),
        windows1252("UTF-8, an encoded surrogate", utf8 + "\xED\xA0\x80" + utf8),
        windows1252("UTF-8, above U+10FFFF", utf8 + "\xF4\x90\x80\x80"),
        windows1252("UTF-8, a character cut by the end", utf8 + "\xF0\x9F\x98"),
        windows1252("empty", QByteArray()),
    };
}

} // namespace vell
