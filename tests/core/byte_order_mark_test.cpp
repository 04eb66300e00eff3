// A file's byte-order mark stays with the document, out of its text: no
// edit at the start moves or removes it, Save writes it first, and it goes
// with New and the next Open.

#include "ByteSamples.h"
#include "CoreFixture.h"

#include "codecs/Windows1252.h"
#include "search/SearchDialogLogic.h"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

const QString In = QStringLiteral("/home/user/in.txt");
const QString Out = QStringLiteral("/home/user/out.txt");
const QString Start = QStringLiteral("abc\r\nd\u00E9f\rabc\n");

struct MarkedForm {
    const char *name;
    CharacterSet set;
    QByteArray mark;
    std::function<QByteArray(const QString &)> encode;
};

const MarkedForm Forms[] = {
    {"UTF-8", CharacterSet::Utf8, "\xEF\xBB\xBF", [](const QString &s) { return s.toUtf8(); }},
    {"UTF-16 LE", CharacterSet::Utf16LittleEndian, "\xFF\xFE",
     [](const QString &s) { return utf16Bytes(s, CharacterSet::Utf16LittleEndian, false); }},
    {"UTF-16 BE", CharacterSet::Utf16BigEndian, "\xFE\xFF",
     [](const QString &s) { return utf16Bytes(s, CharacterSet::Utf16BigEndian, false); }},
};

class ByteOrderMarks : public CoreFixture {
protected:
    ByteOrderMarks()
    {
        process.env["windir"] = "/win";
        process.cwd = "/home/user";
        fileSystem.folders.insert("/win");
        fileSystem.folders.insert("/home/user");
        load();
    }

    void open(const QString &path)
    {
        state().Modified = 0;
        dialogs.replies.push_back(FakeDialogs::chooseFile(path));
        editor->click(MenuItem::M11);
    }

    QByteArray saved()
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(Out));
        editor->click(MenuItem::M12);
        EXPECT_TRUE(messages.shown.empty()) << messages.messages().join('|').toStdString();
        return fileSystem.files.value(Out);
    }

    void replaceAll(const QString &sought, const QString &by)
    {
        window.onReplaceDialog = [=, this] {
            edrempl dialog(state());
            dialog.Form_Load();
            dialog.cde_tout_Click(sought, by);
        };
        editor->M26_Click();
        messages.shown.clear(); // the end of the pass
    }
};

// Whatever is done at the start of the text, the mark stays first and
// alone; the text's positions count from the first character after it.
TEST_F(ByteOrderMarks, EditsAtTheStartLeaveTheMarkFirst)
{
    struct Edit {
        const char *name;
        std::function<void()> apply;
        QString result;
    };
    const Edit edits[] = {
        {"typing at the start",
         [this] {
             text.setSelStart(0);
             text.typeText(QStringLiteral("é"));
         },
         QStringLiteral("é") + Start},
        {"Backspace at the start",
         [this] {
             text.setSelStart(0);
             text.typeChar(8);
         },
         Start},
        {"select all and Delete",
         [this] {
             text.setSelStart(0);
             text.setSelLength(text.length());
             text.userDelete();
         },
         QString()},
        {"paste at the start",
         [this] {
             clipboard.content = QStringLiteral("😀 ");
             text.setSelStart(0);
             editor->click(MenuItem::M23);
         },
         QStringLiteral("😀 ") + Start},
        {"replace all, a match at the start", [this] { replaceAll(QStringLiteral("abc"), QStringLiteral("Z")); },
         QStringLiteral("Z\r\nd\u00E9f\rZ\n")},
        {"a mark pasted at the start",
         [this] {
             clipboard.content = QString(QChar(0xFEFF));
             text.setSelStart(0);
             editor->click(MenuItem::M23);
         },
         QChar(0xFEFF) + Start},
    };
    for (const MarkedForm &form : Forms) {
        for (const Edit &edit : edits) {
            SCOPED_TRACE(testing::Message() << form.name << ", " << edit.name);
            fileSystem.put(In, form.mark + form.encode(Start));
            open(In);
            ASSERT_EQ(text.text(), Start);
            ASSERT_EQ(state().characterSet, form.set);
            ASSERT_TRUE(state().byteOrderMark);
            edit.apply();
            EXPECT_EQ(text.text(), edit.result);
            EXPECT_TRUE(saved() == form.mark + form.encode(edit.result));
        }
    }
}

// Find counts from the first character of the text.
TEST_F(ByteOrderMarks, FindCountsTheTextOnly)
{
    for (const MarkedForm &form : Forms) {
        SCOPED_TRACE(form.name);
        fileSystem.put(In, form.mark + form.encode(Start));
        open(In);
        window.onSearchDialog = [this] { edrech(state()).Cde_Ok_Click(QStringLiteral("déf")); };
        editor->M24_Click();
        EXPECT_EQ(text.selStart(), 5);
        EXPECT_EQ(text.selLength(), 3);
    }
}

// New and the next Open let the mark go; a file without one gets none.
TEST_F(ByteOrderMarks, TheMarkGoesWithNewAndTheNextOpen)
{
    fileSystem.put(In, "\xEF\xBB\xBF" + Start.toUtf8());
    fileSystem.put(QStringLiteral("/home/user/plain.txt"), Start.toUtf8());
    open(In);
    open(QStringLiteral("/home/user/plain.txt"));
    EXPECT_FALSE(state().byteOrderMark);
    EXPECT_TRUE(saved() == Start.toUtf8());

    open(In);
    editor->click(MenuItem::M10);
    EXPECT_FALSE(state().byteOrderMark);
    text.typeText(QStringLiteral("é"));
    EXPECT_TRUE(saved() == "\xE9");
}

// The text takes what it will hold, not the file's bytes: UTF-16 of ASCII
// makes half as many bytes of text, of CJK three for two.
TEST_F(ByteOrderMarks, TheMemoryCheckCountsTheTextAsItWillBeHeld)
{
    const QString ascii = QString(6000, QLatin1Char('a'));
    const QString cjk = QString(6000, QChar(0x4E2D));
    struct Row {
        const char *name;
        QString text;
        std::int64_t memory;
        bool opens;
    };
    // Twice the text's UTF-8 (what a load and the old text hold) and the
    // load's own overhead, give or take a byte.
    const std::int64_t overhead = std::int64_t(8) << 20;
    const Row rows[] = {
        {"ASCII, room for its text", ascii, overhead + 6000, true},
        {"ASCII, a byte short", ascii, overhead + 5999, false},
        {"CJK, room for its text", cjk, overhead + 18000, true},
        {"CJK, a byte short", cjk, overhead + 17999, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        text.setText(QStringLiteral("kept"));
        fileSystem.put(In, utf16Bytes(row.text, CharacterSet::Utf16LittleEndian));
        fileSystem.memory = row.memory;
        messages.shown.clear();
        open(In);
        EXPECT_EQ(text.text() == row.text, row.opens);
        EXPECT_EQ(messages.shown.empty(), row.opens);
    }
}

} // namespace
} // namespace vell
