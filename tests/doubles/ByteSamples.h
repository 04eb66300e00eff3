#pragma once

// Files' bytes, what the text shows of them and the character set they are
// read in: one table for the core's tests and the real control's.

#include "shared/CharacterSet.h"
#include "files/Windows1252.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vell {

inline const QString French = QStringLiteral("Café crème — « déjà vu »\r\nœuvre à 10 €\rfin\n");

struct ByteSample {
    const char *name;
    QByteArray bytes;
    QString shown;
    CharacterSet set;
};

// `longBytes`: the size of the samples meant to span several of the blocks
// a file is read in.
inline std::vector<ByteSample> byteSamples(qsizetype longBytes)
{
    const QByteArray utf8 = French.toUtf8();
    const QByteArray bom("\xEF\xBB\xBF");
    QByteArray long8;
    while (long8.size() < longBytes)
        long8 += utf8;
    auto windows1252 = [](const char *name, const QByteArray &bytes) {
        return ByteSample{name, bytes, cp1252::decode(bytes), CharacterSet::Windows1252};
    };
    return {
        windows1252("Windows-1252 French", cp1252::encode(French)),
        {"UTF-8 French", utf8, French, CharacterSet::Utf8},
        windows1252("ASCII", "plain text\r\nand more\n"),
        // QString::fromUtf8 drops the mark; the text keeps it.
        {"UTF-8 with a byte-order mark", bom + utf8, QChar(0xFEFF) + French, CharacterSet::Utf8},
        {"a byte-order mark alone", bom, QString(QChar(0xFEFF)), CharacterSet::Utf8},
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
