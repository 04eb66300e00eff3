// File names as bytes: decoded to text and encoded back exactly.

#include "codecs/FileNames.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace vell {
namespace {

// Checks that decodeFileName and encodeFileName undo each other for bytes of any kind. Valid UTF-8
// becomes its characters; a byte that is not part of a valid sequence becomes the lone low
// surrogate 0xDC00 plus its value, and encoding turns that back into the byte. Byte results are
// compared through hex, so that a failure prints readable digits. The last tests cover what rests
// on this form: telling names Qt cannot reach, showing names, and decoding program arguments.
std::string hex(QByteArrayView bytes)
{
    return QByteArray(bytes.data(), bytes.size()).toHex(' ').toStdString();
}

TEST(FileNames, ValidUtf8BecomesItsCharactersAndOtherBytesAreKept)
{
    struct Row {
        const char *name;
        QByteArray bytes;
        std::u16string text;
    };
    // A rejected sequence is kept byte by byte: 0xE9 gives U+DCE9, and C0 AF gives U+DCC0 U+DCAF.
    // In "cut short before ASCII" the z after E2 82 stays a letter and is not swallowed by the
    // broken sequence.
    const Row rows[] = {
        {"ASCII", "notes.txt", u"notes.txt"},
        {"UTF-8", "\xC3\xA9t\xC3\xA9.txt", u"\u00E9t\u00E9.txt"},
        {"Latin-1", "\xE9t\xE9.txt", u"\xDCE9t\xDCE9.txt"},
        {"Windows-1252 punctuation", "\x80\x9C", u"\xDC80\xDC9C"},
        {"outside the BMP", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"largest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"beyond the largest character", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
        {"encoded surrogate", "\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9"},
        {"last character before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"cut short at the end", "a\xC3", u"a\xDCC3"},
        {"cut short before ASCII", "\xE2\x82z", u"\xDCE2\xDC82z"},
        {"lone continuation byte", "\x80z", u"\xDC80z"},
        {"empty", "", u""},
    };
    for (const Row &r : rows) {
        // Takes the UTF-16 units as they are, so the lone surrogates of the table reach the
        // comparison.
        const QString text = QString::fromStdU16String(r.text);
        EXPECT_EQ(decodeFileName(r.bytes), text) << r.name;
        EXPECT_EQ(hex(encodeFileName(text)), hex(r.bytes)) << r.name;
    }
}

// Any bytes at all come back as they were: every string of one or two
// bytes, and random ones.
TEST(FileNames, AnyBytesComeBackExactly)
{
    for (int a = 0; a < 256; ++a) {
        // Here -1 means no second byte, so each a is tried alone and then with 256 followers.
        for (int b = -1; b < 256; ++b) {
            QByteArray bytes(1, char(a));
            if (b >= 0)
                bytes.append(char(b));
            ASSERT_EQ(hex(encodeFileName(decodeFileName(bytes))), hex(bytes));
        }
    }
    // The fixed seed gives the same strings on each run, so a failure can be repeated.
    QRandomGenerator random(12345);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes(random.bounded(1, 24), Qt::Uninitialized);
        // The upper bound is excluded: values run from 0x70 to 0xFF, of which 128 in 144 are above
        // ASCII.
        for (char &c : bytes)
            c = char(random.bounded(0x70, 0x100)); // mostly high bytes
        ASSERT_EQ(hex(encodeFileName(decodeFileName(bytes))), hex(bytes));
    }
}

TEST(FileNames, SurrogatesNoDecodingGivesBecomeTheReplacementCharacter)
{
    // Kept bytes lie in U+DC80 to U+DCFF. A lone U+D800, or U+DC7F just under that range, stands
    // for no byte and is written as EF BF BD.
    EXPECT_EQ(hex(encodeFileName(QString::fromStdU16String(u"a\xD800z"))), hex("a\xEF\xBF\xBDz"));
    EXPECT_EQ(hex(encodeFileName(QString::fromStdU16String(u"\xDC7F"))), hex("\xEF\xBF\xBD"));
    EXPECT_EQ(hex(encodeFileName(QString::fromStdU16String(u"\xD800"))), hex("\xEF\xBF\xBD"));
    // A pair, even one whose low half looks like a kept byte.
    EXPECT_EQ(hex(encodeFileName(QString::fromStdU16String(u"\xD800\xDC80"))), hex("\xF0\x90\x82\x80"));
}

// Qt's own conversion loses such bytes: the reason for ours.
TEST(FileNames, QtCannotReachNamesThatAreNotUtf8)
{
    EXPECT_FALSE(qtCannotReach(decodeFileName("/tmp/\xC3\xA9t\xC3\xA9.txt")));
    EXPECT_TRUE(qtCannotReach(decodeFileName("/tmp/\xE9t\xE9.txt")));
    EXPECT_NE(QFile::encodeName(decodeFileName("/tmp/\xE9t\xE9.txt")), QByteArray("/tmp/\xE9t\xE9.txt"));
}

// Neither a screen nor Qt's upper case has a letter for a kept byte.
TEST(FileNames, KeptBytesShowAsTheReplacementCharacter)
{
    const QString name = decodeFileName("\xE9t\xE9 \xC3\xA9 \xF0\x9F\x98\x80.txt");
    EXPECT_EQ(displayFileName(name), QString::fromStdU16String(u"\uFFFDt\uFFFD \u00E9 \U0001F600.txt"));
    // Upper-casing changes é to É but leaves the kept 0xE9 alone, so it still shows as U+FFFD.
    EXPECT_EQ(displayFileName(name.toUpper()), QString::fromStdU16String(u"\uFFFDT\uFFFD \u00C9 \U0001F600.TXT"));
    EXPECT_EQ(displayFileName(QString::fromStdU16String(u"a\xD800")), QString::fromStdU16String(u"a\uFFFD"));
}

TEST(FileNames, ArgumentsAreDecodedAsNames)
{
    char program[] = "vell-editor";
    char latin1[] = "\xE9t\xE9.txt";
    char utf8[] = "\xC3\xA9t\xC3\xA9.txt";
    // Ends in a null pointer as main's argv does; the count of 3 leaves it out.
    char *argv[] = {program, latin1, utf8, nullptr};
    const QStringList arguments = decodeArguments(3, argv);
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0], "vell-editor");
    EXPECT_EQ(hex(encodeFileName(arguments[1])), hex(latin1));
    EXPECT_EQ(arguments[2], QString::fromUtf8(utf8));
}

} // namespace
} // namespace vell
