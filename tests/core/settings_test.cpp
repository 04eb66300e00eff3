// The settings file, the number reader and the colour splitter.

#include "CoreFixture.h"

#include "settings/NumberReader.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace vell {
namespace {

// Blanks go first, then the longest leading part that forms a number counts. "1 2 . 5" becomes
// "12.5", "1.2.3" stops at its second point and gives 1.2, and "2E+" drops an exponent without
// digits and gives 2. Text with no leading number reads as 0, not as an error.
TEST(NumberReader, ReadsTheLongestLeadingDecimalNumber)
{
    struct Row {
        const char *text;
        double value;
    };
    const Row rows[] = {
        {"", 0},
        {"12", 12},
        {"1 0", 10},
        {" \t1\n2 ", 12},
        {"- 5", -5},
        {"+7", 7},
        {"12.5", 12.5},
        {".5", 0.5},
        {"5.", 5},
        {"1.2.3", 1.2},
        {"1 2 . 5", 12.5},
        {"1.5E1", 15},
        {"1.5e1", 15},
        {"2E-1", 0.2},
        {"1 E 3", 1000},
        {"2E", 2},
        {"2E+", 2},
        {"3,4", 3},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"&H10", 0},
        {"0x10", 0},
        {"\r5", 0}, // only spaces, tabs and line feeds are dropped
        {"1\xC2\xA0"
         "2",
         1}, // nor is a no-break space
        {"1E-400", 0},
    };
    for (const Row &r : rows)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf8(r.text)), r.value) << '"' << r.text << '"';
    // Too large a number reads as infinity instead of failing here. Turning that into an error is
    // left to readNumber, as its own row for 1E400 shows.
    EXPECT_TRUE(std::isinf(leadingNumber(u"1E400")));
}

// Rounding comes before the range check, so the limits are not symmetrical. 32767.5 rounds to the
// even 32768 and fails, while -32768.5 rounds to the even -32768 and still fits.
TEST(NumberReader, RoundsHalvesToEvenAndFailsOutsideSixteenBits)
{
    struct Row {
        const char *text;
        std::optional<int> value; // none: the reading fails
    };
    const Row rows[] = {
        {"8.25", 8},
        {"12.5", 12},
        {"13.5", 14},
        {"0.5", 0},
        {"1.5", 2},
        {"-0.5", 0},
        {"-12.5", -12},
        {"-13.5", -14},
        {"32767", 32767},
        {"32767.4", 32767},
        {"32767.5", {}},
        {"32768", {}},
        {"-32768", -32768},
        {"-32768.5", -32768},
        {"-32769", {}},
        {"1E5", {}},
        {"1E400", {}},
        {"pas un nombre", 0},
        {"99999999999999999999", {}},
    };
    // Only a number out of range throws. Text that holds no number, such as "pas un nombre", has
    // to give 0 like any other reading.
    for (const Row &r : rows) {
        if (r.value) {
            EXPECT_EQ(readNumber(QString::fromUtf8(r.text)), *r.value) << '"' << r.text << '"';
        } else {
            EXPECT_THROW(readNumber(QString::fromUtf8(r.text)), PlatformError) << '"' << r.text << '"';
        }
    }
}

// A CR ends a line and takes a directly following LF with it. In "a\r\r\nb" the first CR ends "a"
// and the CR LF ends an empty line. An end of line at the very end opens no further line, so
// "\r\n" is one empty line and empty content is none.
TEST(SettingsLines, EndAtCrOrCrLfAndKeepALoneLf)
{
    struct Row {
        const char *name;
        QString content;
        QStringList lines;
    };
    const Row rows[] = {
        {"empty", "", {}},
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"CR alone", "a\rb", {"a", "b"}},
        {"LF alone stays", "a\nb", {"a\nb"}},
        {"final CR LF adds no line", "a\r\n", {"a"}},
        {"empty line", "\r\n", {""}},
        {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF before CR LF", "a\n\r\nb", {"a\n", "b"}},
        {"LF CR is LF then an end", "a\n\rb", {"a\n", "b"}},
    };
    for (const Row &r : rows) {
        QStringList got;
        // A QStringView owns no characters, so toString copies each line before it goes into the
        // list that is compared.
        for (QStringView line : settings::lines(r.content))
            got << line.toString();
        EXPECT_EQ(got, r.lines) << r.name;
    }
}

// Fixture for the tests that go through the editor. With windir set to /win, the settings live in
// /win/VellEdit.INI. A test about the other location has to remove windir before it calls load.
class Settings : public CoreFixture {
protected:
    Settings()
    {
        process.env["windir"] = "/win";
        fileSystem.folders = {"/win"};
    }

    // The file must be in place before load reads it. An empty file is allowed and leaves the
    // defaults standing.
    void startWith(const QByteArray &file)
    {
        fileSystem.put("/win/VellEdit.INI", file);
        load();
    }

    // A missing file also gives an empty array, so an empty result does not tell a missing file
    // from an empty one.
    QByteArray written() const { return fileSystem.files.value("/win/VellEdit.INI"); }
};

// The colour splitter works on the hexadecimal text.
TEST_F(Settings, EplucheSplitsTheHexadecimalText)
{
    // The decimal text goes in, and the same string comes back as six hexadecimal digits in the
    // order red, green, blue.
    struct Row {
        const char *decimal;
        const char *result;
        int red, green, blue;
    };
    // The number becomes hexadecimal, padded to six digits, and its pairs are read from the right:
    // 12345 is 003039, which gives 39 30 00, so 57, 48, 0. With more than six digits the first six
    // count: 19088743 is 1234567, cut to 123456, hence 563412. Negative numbers have eight digits
    // in two's complement, so -2147483643 is 80000005, cut to 800000, which gives 0, 0, 128.
    const Row rows[] = {
        {"0", "000000", 0, 0, 0},
        {"255", "FF0000", 255, 0, 0},
        {"65280", "00FF00", 0, 255, 0},
        {"16711680", "0000FF", 0, 0, 255},
        {"16777215", "FFFFFF", 255, 255, 255},
        {"12345", "393000", 57, 48, 0},
        {"1193046", "563412", 86, 52, 18},
        {"19088743", "563412", 86, 52, 18},
        {"-2147483643", "000080", 0, 0, 128},
        {"2147483647", "FFFF7F", 255, 255, 127},
        {"-1", "FFFFFF", 255, 255, 255},
        {"16", "100000", 16, 0, 0},
    };
    for (const Row &r : rows) {
        QString result = QString::fromLatin1(r.decimal);
        // Epluche answers in two ways: it overwrites its argument and stores the three components
        // in the editor's state. Both are checked below.
        editor->Epluche(result);
        EXPECT_EQ(result, QString::fromLatin1(r.result)) << r.decimal;
        EXPECT_EQ(state().PrefRed, r.red) << r.decimal;
        EXPECT_EQ(state().PrefGreen, r.green) << r.decimal;
        EXPECT_EQ(state().PrefBlue, r.blue) << r.decimal;
    }
}

// For every ordinary colour the splitting equals the byte split.
TEST_F(Settings, EplucheAgreesWithTheBytesOfOrdinaryColours)
{
    // The step adds 3 to the low byte, 2 to the middle and 1 to the high one, so all three
    // components vary. That makes 255 colours, from 0 up to 0xFFFEFA, and none needs more than six
    // digits.
    for (std::uint32_t c = 0; c <= 0xFFFFFF; c += 0x010203) {
        QString result = QString::number(c);
        editor->Epluche(result);
        ASSERT_EQ(state().PrefRed, int(c & 0xFF)) << c;
        ASSERT_EQ(state().PrefGreen, int((c >> 8) & 0xFF)) << c;
        ASSERT_EQ(state().PrefBlue, int(c >> 16)) << c;
    }
}

// The defaults here are what a load leaves when the file sets nothing, so a row names only what it
// changes.
struct Expected {
    std::optional<std::uint32_t> back; // none: the background is left alone
    int red = 0, green = 0, blue = 0;
    QString font = "MS Sans Serif";
    int size = 8;
    QString bold = "NON";
    QString italic;
    QString pattern = "*.TXT";
    QString directory = "c:\\";
    // Kept apart from the texts above because the control turns bold only for some values. "1" is
    // stored as it stands in the state, yet the control is not bold.
    bool boldOn = false;
    bool italicOn = false;
};

TEST_F(Settings, ReadingRules)
{
    // Taken before the loop, because rows with a colour change the control and each row must start
    // from the original background.
    const std::uint32_t designBack = text.backColor();
    struct Row {
        const char *name;
        std::optional<QByteArray> file; // none: no file
        Expected e;
    };
    // Starts from the defaults and lets the row's function change single fields.
    auto ex = [](auto f) {
        Expected e;
        f(e);
        return e;
    };
    // A malformed value ends the reading there, but what was already stored stays. "Couleur=5,6"
    // keeps red 5, leaves the background alone, and the Bold line after it is not read. The font
    // is still applied to the control afterwards: bold is switched on before each load, and these
    // rows expect it off.
    const Row rows[] = {
        {"no file", {}, {}},
        {"empty file", QByteArray(""), {}},
        {"section line only", QByteArray("[CHOIX]\r\n"), {}},
        {"all seven keys",
         QByteArray("[CHOIX]\r\nCouleur=1,2,3\r\nPolice=Arial\r\nTaille=12\r\nBold=oui\r\nItalic=vrai\r\n"
                    "Pattern=*.md\r\nRepertoire=/tmp\r\n"),
         ex([](Expected &e) {
             // Red sits in the lowest byte: 1 + 2 * 256 + 3 * 65536 is 0x030201.
             e.back = 0x030201;
             e.red = 1, e.green = 2, e.blue = 3;
             e.font = "Arial", e.size = 12, e.bold = "oui", e.italic = "vrai";
             e.pattern = "*.md", e.directory = "/tmp", e.boldOn = true, e.italicOn = true;
         })},
        {"keys ignore case", QByteArray("couleur=4,5,6\r\nbOlD=VRAI"), ex([](Expected &e) {
             e.back = 0x060504, e.red = 4, e.green = 5, e.blue = 6, e.bold = "VRAI", e.boldOn = true;
         })},
        {"a space before the = makes another key", QByteArray("Couleur =1,2,3\r\nBold =oui"), {}},
        {"values are not trimmed", QByteArray("Bold= oui\r\nPattern= *.x \r\n"),
         ex([](Expected &e) { e.bold = " oui", e.pattern = " *.x "; })},
        {"1 and True are not bold", QByteArray("Bold=1\r\nItalic=True"),
         ex([](Expected &e) { e.bold = "1", e.italic = "True"; })},
        {"the value keeps further =", QByteArray("Pattern=a=b"), ex([](Expected &e) { e.pattern = "a=b"; })},
        {"a lone LF belongs to the line", QByteArray("Pattern=a\nb\r\nBold=oui"),
         ex([](Expected &e) { e.pattern = "a\nb", e.bold = "oui", e.boldOn = true; })},
        {"a CR alone ends the line", QByteArray("Pattern=a\rBold=oui"),
         ex([](Expected &e) { e.pattern = "a", e.bold = "oui", e.boldOn = true; })},
        {"the last key wins", QByteArray("Bold=oui\r\nBold=non"), ex([](Expected &e) { e.bold = "non"; })},
        {"unknown keys and lines without = are skipped", QByteArray("Autre=1\r\nrien\r\nItalic=Oui"),
         ex([](Expected &e) { e.italic = "Oui", e.italicOn = true; })},
        {"code page bytes",
         QByteArray("Repertoire=C:\\Donn\xE9"
                    "es\x80"),
         ex([](Expected &e) { e.directory = QString::fromUtf8("C:\\Données€"); })},
        {"a component above 255 counts as 255", QByteArray("Couleur=300,0,0"),
         ex([](Expected &e) { e.back = 0xFF, e.red = 300; })},
        {"halves go to even", QByteArray("Couleur=12.5,13.5,0"),
         ex([](Expected &e) { e.back = 12 + 256 * 14, e.red = 12, e.green = 14; })},
        {"spaces inside a number are dropped", QByteArray("Couleur=1 0,0,0"),
         ex([](Expected &e) { e.back = 10, e.red = 10; })},
        {"three commas: blue stops at the third", QByteArray("Couleur=1,2,3,4"),
         ex([](Expected &e) { e.back = 0x030201, e.red = 1, e.green = 2, e.blue = 3; })},
        {"one comma stores red, then ends the reading", QByteArray("Couleur=5,6\r\nBold=oui"),
         ex([](Expected &e) { e.red = 5; })},
        {"no comma ends the reading at once", QByteArray("Couleur=5\r\nBold=oui"), {}},
        {"size that is no number reads 0, which the control refuses", QByteArray("Taille=grand"),
         ex([](Expected &e) { e.size = 0; })},
        {"size beyond 16 bits ends the reading; what came before stays",
         QByteArray("Couleur=1,2,3\r\nTaille=40000\r\nBold=oui"),
         ex([](Expected &e) { e.back = 0x030201, e.red = 1, e.green = 2, e.blue = 3; })},
        {"two colours: the second stays", QByteArray("Couleur=1,1,1\r\nCouleur=2,2,2"),
         ex([](Expected &e) { e.back = 0x020202, e.red = 2, e.green = 2, e.blue = 2; })},
        {"a negative component counts as 0", QByteArray("Couleur=-5,1,0"),
         ex([](Expected &e) { e.back = 0x0100, e.red = -5, e.green = 1; })},
    };
    for (const Row &r : rows) {
        // Each row gets an empty file system, so a file from an earlier row cannot be read in a
        // row that has none.
        FakeFileSystem fresh;
        fresh.folders = {"/win"};
        fileSystem = fresh;
        if (r.file)
            fileSystem.put("/win/VellEdit.INI", *r.file);
        text.setBackColor(designBack);
        text.setFontName("MS Sans Serif");
        // The fraction shows whether load set the size: the default 8 replaces 8.25, while a
        // refused size of 0 leaves 8.25 in place.
        text.setFontSize(8.25);
        // Bold and italic start switched on, so a row that expects them off proves that load
        // turned them off.
        text.setFontBold(true);
        text.setFontItalic(true);
        // Without a new state, values stored by the previous row would pass for defaults.
        state() = EditorState();
        load();

        const Expected &e = r.e;
        EXPECT_EQ(text.backColor(), e.back.value_or(designBack)) << r.name;
        // The state keeps the component as read, while the background gets it limited to 0 to 255.
        // With 300 the state holds 300 and the colour byte is 0xFF; with -5 they are -5 and 0.
        EXPECT_EQ(state().PrefRed, e.red) << r.name;
        EXPECT_EQ(state().PrefGreen, e.green) << r.name;
        EXPECT_EQ(state().PrefBlue, e.blue) << r.name;
        EXPECT_EQ(state().PrefFontName, e.font) << r.name;
        EXPECT_EQ(state().PrefFontSize, e.size) << r.name;
        EXPECT_EQ(state().PrefBold, e.bold) << r.name;
        EXPECT_EQ(state().PrefItalic, e.italic) << r.name;
        EXPECT_EQ(state().PrefPattern, e.pattern) << r.name;
        EXPECT_EQ(state().PrefDirectory, e.directory) << r.name;
        EXPECT_EQ(text.fontName(), e.font) << r.name;
        // A refused size leaves the control's; otherwise whole points.
        EXPECT_EQ(text.fontSize(), e.size > 0 ? double(e.size) : 8.25) << r.name;
        EXPECT_EQ(text.fontBold(), e.boldOn) << r.name;
        EXPECT_EQ(text.fontItalic(), e.italicOn) << r.name;
        // A reading that ends early does so silently; no message may appear.
        EXPECT_TRUE(messages.shown.empty()) << r.name;
    }
}

// The colour comes from the text control, the other values from the state. They are written
// without checks: the size -12 stays negative and an empty Italic still gets its line. The é
// becomes the single byte E9, as the file is in the code page and not in UTF-8.
TEST_F(Settings, SaveSettingsWritesExactlyTheEightLines)
{
    startWith("");
    // Split from the lowest byte up, this is 0x99, 0x66, 0x33, written as 153, 102, 51.
    text.setBackColor(0x00336699);
    state().PrefFontName = QString::fromUtf8("Café Sans");
    state().PrefFontSize = -12;
    state().PrefBold = "oui";
    state().PrefItalic = "";
    state().PrefPattern = "*.TXT";
    state().PrefDirectory = "c:\\";
    editor->SaveSettings();

    EXPECT_EQ(written(), QByteArray("[CHOIX]\r\n"
                                    "Couleur=153,102,51\r\n"
                                    "Police=Caf\xE9 Sans\r\n"
                                    "Taille=-12\r\n"
                                    "Bold=oui\r\n"
                                    "Italic=\r\n"
                                    "Pattern=*.TXT\r\n"
                                    "Repertoire=c:\\\r\n"));
    // Saving also updates the components in the state, since the colour is split on its way to the
    // file.
    EXPECT_EQ(state().PrefRed, 153);
    EXPECT_EQ(state().PrefGreen, 102);
    EXPECT_EQ(state().PrefBlue, 51);
}

// With no file, load keeps the defaults and the unload step writes them out. The system colour
// goes through the same split as an ordinary one: 80000005 is cut to 800000, which is why the file
// says 0,0,128.
TEST_F(Settings, AFirstStartWritesTheDefaults)
{
    text.setBackColor(0x80000005); // a system colour, as designed
    load();
    editor->Form_Unload();
    EXPECT_EQ(written(), QByteArray("[CHOIX]\r\n"
                                    "Couleur=0,0,128\r\n"
                                    "Police=MS Sans Serif\r\n"
                                    "Taille=8\r\n"
                                    "Bold=NON\r\n"
                                    "Italic=\r\n"
                                    "Pattern=*.TXT\r\n"
                                    "Repertoire=c:\\\r\n"));
}

// Red 300 reaches the control as 255 and is saved as 255, because the colour is read back from
// there. The size 0, refused by the control, returns as 0 because it comes from the state, and the
// space before Arial survives.
TEST_F(Settings, TheColourFollowsTheTextControlAndOtherValuesComeBackUnchanged)
{
    startWith("Couleur=300,2,3\r\nPolice= Arial\r\nTaille=0\r\nBold=1\r\nPattern=*.md\r\nRepertoire=/x\r\n");
    editor->Form_Unload();
    EXPECT_EQ(written(), QByteArray("[CHOIX]\r\n"
                                    "Couleur=255,2,3\r\n"
                                    "Police= Arial\r\n"
                                    "Taille=0\r\n"
                                    "Bold=1\r\n"
                                    "Italic=\r\n"
                                    "Pattern=*.md\r\n"
                                    "Repertoire=/x\r\n"));
}

TEST_F(Settings, WhatIsWrittenReadsBackTheSame)
{
    startWith("");
    text.setBackColor(0x00102030);
    state().PrefFontName = "DejaVu Sans";
    state().PrefFontSize = 14;
    state().PrefBold = "Vrai";
    state().PrefItalic = "non";
    editor->SaveSettings();
    // A copy, because the state itself is reset before the file is read back.
    const EditorState saved = state();

    // State and background are both cleared, so the values checked below can only have come from
    // the file.
    state() = EditorState();
    text.setBackColor(0);
    load();
    EXPECT_EQ(text.backColor(), 0x00102030u);
    EXPECT_EQ(state().PrefFontName, saved.PrefFontName);
    EXPECT_EQ(state().PrefFontSize, saved.PrefFontSize);
    EXPECT_EQ(state().PrefBold, saved.PrefBold);
    EXPECT_EQ(state().PrefItalic, saved.PrefItalic);
    EXPECT_TRUE(text.fontBold());
    EXPECT_FALSE(text.fontItalic());
}

// Nothing can be shown at close: a file that cannot be replaced stays as it
// was, and the window still unloads.
TEST_F(Settings, AFailedWriteLeavesTheOldFileWhole)
{
    struct Row {
        const char *name;
        // Each row arms one failure, at a different stage of replacing the file.
        std::function<void(FakeFileSystem &)> setUp;
    };
    const Row rows[] = {
        {"disk full", [](FakeFileSystem &fs) { fs.diskFullAfter = 10; }},
        {"rename refused", [](FakeFileSystem &fs) { fs.renameFailure = 70; }},
        {"folder refuses", [](FakeFileSystem &fs) { fs.createFailures["/win/VellEdit.INI"] = 70; }},
    };
    for (const Row &r : rows) {
        // The unload step runs only once per editor. With the editor of the previous row nothing
        // would be written, and the row would pass without meeting its failure.
        editor = std::make_unique<Editeur>(platform());
        // The control still refers to the editor just destroyed and has to be pointed at the new
        // one before anything raises an event.
        text.setEvents(editor.get());
        FakeFileSystem fresh;
        fresh.folders = {"/win"};
        fileSystem = fresh;
        startWith("[CHOIX]\r\nBold=oui\r\n");
        text.setBackColor(0x123456);
        // The failure is armed only once the old file has been stored and loaded, so it can strike
        // nothing but the save.
        r.setUp(fileSystem);
        editor->Form_Unload();
        EXPECT_TRUE(editor->unloaded()) << r.name;
        // A save that got through would leave eight lines here instead of these two.
        EXPECT_EQ(written(), QByteArray("[CHOIX]\r\nBold=oui\r\n")) << r.name;
        EXPECT_TRUE(messages.shown.empty()) << r.name;
    }
}

// The fallback is .config below HOME, both for reading and for writing.
TEST_F(Settings, WithoutWindirTheFileLivesInTheUserConfigurationFolder)
{
    process.env.remove("windir");
    process.env["HOME"] = "/home/u";
    fileSystem.put("/home/u/.config/VellEdit.INI", "Bold=oui");
    // Removed after the file is put there, so that finding the folder at the end proves the
    // program created it.
    fileSystem.folders.remove("/home/u/.config");
    load();
    EXPECT_EQ(state().PrefBold, "oui");
    // The file that was read must go, or the last check could be looking at old content.
    fileSystem.files.clear();
    editor->Form_Unload();
    EXPECT_TRUE(fileSystem.folders.contains("/home/u/.config"));
    EXPECT_TRUE(written().isEmpty());
    EXPECT_TRUE(fileSystem.files.value("/home/u/.config/VellEdit.INI").startsWith("[CHOIX]\r\nCouleur="));
}

// XDG_CONFIG_HOME wins over HOME when both are set. Only /home/u exists at first, so the conf
// folder has to be made before the file can be written.
TEST_F(Settings, AFirstStartWithoutAConfigurationFolderCreatesIt)
{
    process.env.remove("windir");
    process.env["HOME"] = "/home/u";
    process.env["XDG_CONFIG_HOME"] = "/home/u/conf";
    fileSystem.folders = {"/home/u"};
    load();
    editor->Form_Unload();
    EXPECT_TRUE(fileSystem.files.contains("/home/u/conf/VellEdit.INI"));
}

TEST_F(Settings, TheUnloadStepRunsOnce)
{
    startWith("");
    editor->Form_Unload();
    // Clearing the files between the two calls makes a second write visible: any file found
    // afterwards would come from it.
    fileSystem.files.clear();
    editor->Form_Unload();
    EXPECT_TRUE(fileSystem.files.isEmpty());
}

} // namespace
} // namespace vell
