// UTF-16 bytes to UTF-8 and back.

#include "codecs/Utf16.h"

#include <QString>

#include <gtest/gtest.h>

namespace vell {
namespace {

// The bytes come from shifts on each unit, independent of the codec under test and of the
// machine's byte order: U+20AC gives AC 20 in little-endian order and 20 AC in big-endian. Lone
// surrogates pass through unchanged, which the invalid rows below rely on.
QByteArray unitsOf(const QString &text, utf16::ByteOrder order)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        if (order == utf16::ByteOrder::Little)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// Cut anywhere, inside a unit or between the halves of a pair: the same
// UTF-8, the same units, and the same size counted. Runs of ASCII longer
// and shorter than the four units taken at once, with the characters
// beyond it at each place after them.
TEST(Utf16, DecodesWhereverThePiecesAreCut)
{
    const QString text = QStringLiteral("a\u00E9\u20AC\U0001F600\r\n\U0010FFFF\u0000z abcdefghi\u00E9jklm\U0001F600"
                                        "nopqrs\u20ACtuvwx\u00FFyz0123456789");
    for (const utf16::ByteOrder order : {utf16::ByteOrder::Little, utf16::ByteOrder::Big}) {
        const QByteArray bytes = unitsOf(text, order);
        // Both ends are included, so the first or the second piece is empty in turn.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << int(order) << ", cut at " << cut);
            // One decoder takes both pieces, since it must carry an odd byte or a waiting high
            // surrogate from one to the next. The output and the unit count build up across the
            // two calls.
            utf16::Decoder decoder(order);
            QByteArray out;
            std::int64_t units = 0;
            EXPECT_TRUE(decoder.decode(bytes.first(cut), out, units));
            EXPECT_TRUE(decoder.decode(bytes.sliced(cut), out, units));
            EXPECT_TRUE(decoder.complete());
            EXPECT_EQ(out, text.toUtf8());
            EXPECT_EQ(units, text.size());

            // Counting gets its own decoder, so nothing carried by the first can affect it. Its
            // size is in UTF-8 bytes, whereas units above counts UTF-16 units.
            utf16::Decoder counter(order);
            std::int64_t size = 0;
            EXPECT_TRUE(counter.count(bytes.first(cut), size));
            EXPECT_TRUE(counter.count(bytes.sliced(cut), size));
            EXPECT_EQ(size, text.toUtf8().size());

            QByteArray back;
            utf16::encode(out, order, back);
            EXPECT_EQ(back, bytes);
        }
    }
}

TEST(Utf16, BytesThatAreNotUtf16)
{
    const struct {
        const char *name;
        QString units;
        QByteArray extra;
        // What decode() returns. A high surrogate or an odd byte at the end is still valid,
        // because the next piece could finish it.
        bool valid;
        // False while something is left waiting at the end, and also after invalid input.
        bool complete;
    } rows[] = {
        {"a high surrogate alone", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), {}, false, false},
        {"a low surrogate alone", QStringLiteral("a") + QChar(0xDE00), {}, false, false},
        {"two high surrogates", QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00), {}, false, false},
        {"a high surrogate last", QStringLiteral("a") + QChar(0xD83D), {}, true, false},
        {"an odd byte last", QStringLiteral("ab"), "x", true, false},
        {"a pair", QString(QChar(0xD83D)) + QChar(0xDE00), {}, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        utf16::Decoder decoder(utf16::ByteOrder::Little);
        QByteArray out;
        std::int64_t units = 0;
        EXPECT_EQ(decoder.decode(unitsOf(row.units, utf16::ByteOrder::Little) + row.extra, out, units), row.valid);
        EXPECT_EQ(decoder.complete(), row.complete);
    }
}

} // namespace
} // namespace vell
