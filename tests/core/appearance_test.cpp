// The font, background colour, print and printer choice commands.

#include "CoreFixture.h"
#include "ValuePrinters.h"

#include "platform/Screen.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

// The fixture's helpers build replies that play the user in the common dialog. A reply gets the
// dialog's properties by reference, writes the choice into them and returns true to accept. A test
// queues its reply in `dialogs.replies` before the click, because the command shows the dialog
// during the click.
class Appearance : public CoreFixture {
protected:
    // A reply that sets the font the user picks.
    static FakeDialogs::Reply chooseFont(const char *name, double size, bool bold, bool italic)
    {
        // Captured by copy, since the reply runs after this function has returned. For `name` only
        // the pointer is copied, so the characters must outlive the reply, as string literals do.
        return [=](CommonDialogProperties &p) {
            p.FontName = QString::fromUtf8(name);
            p.FontSize = size;
            p.FontBold = bold;
            p.FontItalic = italic;
            return true;
        };
    }

    static FakeDialogs::Reply chooseColour(std::uint32_t colour)
    {
        // Only `Color` is written, so the other properties stay as the command pre-set them.
        return [=](CommonDialogProperties &p) {
            p.Color = colour;
            return true;
        };
    }

    // `Copies` is a signed 16-bit number, so zero and negative counts can reach the print command
    // too.
    static FakeDialogs::Reply printCopies(std::int16_t copies)
    {
        return [=](CommonDialogProperties &p) {
            p.Copies = copies;
            return true;
        };
    }

    // Sets the text area directly, without a dialog, to give the commands a known font to start
    // from.
    void setFont(const char *name, double size, bool bold, bool italic)
    {
        text.setFontName(QString::fromUtf8(name));
        text.setFontSize(size);
        text.setFontBold(bold);
        text.setFontItalic(italic);
    }
};

// Font ------------------------------------------------------------------

TEST_F(Appearance, FontDialogStartsFromTheTextAreasFont)
{
    // Bold and italic differ so that mixing up the two would fail the test.
    setFont("Courier New", 10.5, true, false);
    editor->M31_Click();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog &shown = dialogs.shown[0];
    EXPECT_EQ(shown.action, cdl::ActionFont);
    EXPECT_EQ(shown.properties.Flags, 1029);
    EXPECT_EQ(shown.properties.DialogTitle, "Police");
    EXPECT_EQ(shown.properties.FontName, "Courier New");
    EXPECT_EQ(shown.properties.FontSize, 10.5);
    EXPECT_TRUE(shown.properties.FontBold);
    EXPECT_FALSE(shown.properties.FontItalic);
    // Unlike the print and printer setup commands, the font command does not let pending events
    // run.
    EXPECT_EQ(process.doEventsCount, 0);
}

// An accepted font goes two ways: to the text area, and into the preferences, where bold and
// italic are kept as the words "Oui" and "Non" rather than as booleans.
TEST_F(Appearance, ChosenFontShowsAtOnceAndBecomesThePreferences)
{
    load();
    dialogs.replies.push_back(chooseFont("Arial", 12, true, false));
    editor->M31_Click();

    EXPECT_EQ(text.fontName(), "Arial");
    EXPECT_EQ(text.fontSize(), 12);
    EXPECT_TRUE(text.fontBold());
    EXPECT_FALSE(text.fontItalic());
    EXPECT_EQ(state().PrefFontName, "Arial");
    EXPECT_EQ(state().PrefFontSize, 12);
    EXPECT_EQ(state().PrefBold, "Oui");
    EXPECT_EQ(state().PrefItalic, "Non");
}

// Whether or not cancelling throws, the steps after the dialog run with the
// values as pre-set.
class CancelledFont : public Appearance, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelledFont, KeepsTheFontAndTurnsTheStartValuesIntoOuiNon)
{
    load();
    // The start values differ from "Non" in case or content, so finding "Non" at the end proves
    // that the command rewrote both preferences although the dialog was cancelled.
    ASSERT_EQ(state().PrefBold, "NON");
    ASSERT_EQ(state().PrefItalic, "");
    // As the settings leave the font after a start without a settings file:
    // "NON" and the empty text switch bold and italic off.
    text.setFontBold(false);
    text.setFontItalic(false);
    const QString name = text.fontName();
    const double size = text.fontSize();
    // With true, cancelling raises an error inside the command; with false, the dialog just
    // returns. Both must lead to the same result.
    editor->commonDialog().CancelError = GetParam();
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->M31_Click();

    EXPECT_EQ(text.fontName(), name);
    EXPECT_EQ(text.fontSize(), size);
    EXPECT_FALSE(text.fontBold());
    EXPECT_FALSE(text.fontItalic());
    // No font was chosen, so the name recorded is the one the text area already had.
    EXPECT_EQ(state().PrefFontName, name);
    EXPECT_EQ(state().PrefBold, "Non");
    EXPECT_EQ(state().PrefItalic, "Non");
    EXPECT_EQ(state().PrefFontSize, 8); // 8.25
    // The command hands `CancelError` back as it found it, where the print command sets it to true
    // for itself.
    EXPECT_EQ(editor->commonDialog().CancelError, GetParam());
}

// The generator turns the parameter into a readable suffix: true gives "Raised" and false gives
// "Quiet". Suffixes must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(CancelError, CancelledFont, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Raised" : "Quiet"; });

// The counterpart of the cancelled plain font: the dialog was pre-set from a bold italic text
// area, so the steps after it write both styles back and record "Oui" twice. This rules out a
// cancel that always records "Non".
TEST_F(Appearance, CancelledOverABoldItalicFontRecordsOuiOui)
{
    setFont("Courier New", 9, true, true);
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->M31_Click();
    EXPECT_EQ(state().PrefBold, "Oui");
    EXPECT_EQ(state().PrefItalic, "Oui");
    EXPECT_TRUE(text.fontBold());
    EXPECT_TRUE(text.fontItalic());
}

// One size picked in the dialog and the whole number expected in the preference.
struct SizeRow {
    const char *name;
    double chosen;
    std::int16_t pref;
};

class FontSizes : public Appearance, public ::testing::WithParamInterface<SizeRow> {};

// The text area keeps the fraction, while the preference holds a 16-bit whole number. Exact halves
// go to the even neighbour, so 10.5 gives 10 but 11.5 gives 12.
TEST_P(FontSizes, TheTextGetsTheSizeAndThePreferenceItsEvenRounding)
{
    dialogs.replies.push_back(chooseFont("Arial", GetParam().chosen, false, false));
    editor->M31_Click();
    EXPECT_EQ(text.fontSize(), GetParam().chosen);
    EXPECT_EQ(state().PrefFontSize, GetParam().pref);
}

// The four halves lie on both sides of even numbers: 12.5 goes down to 12 and 13.5 up to 14, which
// plain rounding up or cutting off would not both give. The quarters check ordinary rounding to
// the nearest number, 8.25 to 8 and 8.75 to 9.
INSTANTIATE_TEST_SUITE_P(Rounding, FontSizes,
                         ::testing::Values(SizeRow{"TenAndAHalf", 10.5, 10}, SizeRow{"ElevenAndAHalf", 11.5, 12},
                                           SizeRow{"TwelveAndAHalf", 12.5, 12}, SizeRow{"ThirteenAndAHalf", 13.5, 14},
                                           SizeRow{"EightAndAQuarter", 8.25, 8},
                                           SizeRow{"EightAndThreeQuarters", 8.75, 9}),
                         [](const auto &info) { return std::string(info.param.name); });

// The name preference follows what the text area ended up with, not what the dialog returned: the
// dialog gave an empty name, yet "Courier New" is recorded.
TEST_F(Appearance, ANameTheTextAreaRefusesLeavesTheNameItHas)
{
    setFont("Courier New", 9, false, false);
    dialogs.replies.push_back(chooseFont("", 14, true, false)); // the double refuses an empty name
    editor->M31_Click();
    EXPECT_EQ(text.fontName(), "Courier New");
    EXPECT_EQ(state().PrefFontName, "Courier New");
    // The steps after the refused one still ran.
    EXPECT_EQ(text.fontSize(), 14);
    EXPECT_TRUE(text.fontBold());
    // The text area is refreshed once for the whole change, even when one of its settings was
    // refused.
    EXPECT_EQ(text.refreshCount, 1);
}

// The size preference comes from the dialog, unlike the name preference. The text area stays at 9
// while 4000, which fits in 16 bits, is recorded.
TEST_F(Appearance, ASizeTheTextAreaRefusesStillBecomesThePreference)
{
    setFont("Courier New", 9, false, false);
    // Italic is chosen here so that its arrival in the text area shows that the refused size did
    // not stop the other settings.
    dialogs.replies.push_back(chooseFont("Arial", 4000, false, true));
    editor->M31_Click();
    EXPECT_EQ(text.fontSize(), 9);
    EXPECT_EQ(text.fontName(), "Arial");
    EXPECT_TRUE(text.fontItalic());
    EXPECT_EQ(state().PrefFontSize, 4000);
}

// 40000 is above 32767, the largest 16-bit value, so it cannot be stored and the old 11 stays. The
// overflow costs only the size; the bold preference is still "Non".
TEST_F(Appearance, ASizeBeyondAPreferenceLeavesThePreference)
{
    state().PrefFontSize = 11;
    dialogs.replies.push_back(chooseFont("Arial", 40000, false, false));
    editor->M31_Click();
    EXPECT_EQ(state().PrefFontSize, 11);
    EXPECT_EQ(state().PrefBold, "Non");
}

// Background colour ----------------------------------------------------

TEST_F(Appearance, ColourDialogStartsFromTheBackground)
{
    // The dialog must open on the colour in use, so the same value is expected in its `Color`
    // property.
    text.setBackColor(0x00C0FFEE);
    editor->m32_Click();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog &shown = dialogs.shown[0];
    EXPECT_EQ(shown.action, cdl::ActionColor);
    EXPECT_EQ(shown.properties.Flags, 1);
    EXPECT_EQ(shown.properties.DialogTitle, "Couleur");
    EXPECT_EQ(shown.properties.Color, 0x00C0FFEEu);
    EXPECT_EQ(process.doEventsCount, 0);
}

TEST_F(Appearance, ChosenColourPaintsTheBackgroundAndRecordsNothing)
{
    load();
    // Three different values, none of them a byte of the chosen colour (18, 52 and 86 in decimal),
    // so a write to any of these preferences would show.
    state().PrefRed = 1;
    state().PrefGreen = 2;
    state().PrefBlue = 3;
    dialogs.replies.push_back(chooseColour(0x00123456));
    editor->m32_Click();

    EXPECT_EQ(text.backColor(), 0x00123456u);
    EXPECT_EQ(state().PrefRed, 1);
    EXPECT_EQ(state().PrefGreen, 2);
    EXPECT_EQ(state().PrefBlue, 3);
}

class CancelledColour : public Appearance, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelledColour, KeepsTheBackground)
{
    text.setBackColor(0x00336699);
    editor->commonDialog().CancelError = GetParam();
    // A leftover colour from earlier use. The command must overwrite it with the background before
    // showing the dialog; otherwise a cancel that raises nothing would paint this value.
    editor->commonDialog().Color = 0x00FF0000;
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->m32_Click();

    EXPECT_EQ(text.backColor(), 0x00336699u);
    EXPECT_EQ(editor->commonDialog().Color, 0x00336699u);
    EXPECT_EQ(editor->commonDialog().CancelError, GetParam());
}

INSTANTIATE_TEST_SUITE_P(CancelError, CancelledColour, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Raised" : "Quiet"; });

// Print -----------------------------------------------------------------

const QStringList fontCalls = {"FontName Courier New", "FontBold 1", "FontSize 10.5", "FontItalic 0"};

// Copies are made by repeating the text inside one print document. Three copies give 4 font calls,
// 3 pairs of Print and NewPage, and one EndDoc, 11 calls in all.
TEST_F(Appearance, ThreeCopiesMakeOneDocumentOfThreeParts)
{
    text.setText(QStringLiteral("Été\r\nà Noël"));
    setFont("Courier New", 10.5, true, false);
    QStringList callsWhenEventsRan;
    int pointerWhenEventsRan = -1;
    // The hook records the printer calls and the pointer at the moment events run. An empty list
    // and the default pointer show that this happens before the first printer call and outside the
    // hourglass.
    process.onDoEvents = [&] {
        callsWhenEventsRan = printer.calls;
        pointerWhenEventsRan = screen.pointer;
    };
    dialogs.replies.push_back(printCopies(3));
    editor->M14_Click();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog &shown = dialogs.shown[0];
    EXPECT_EQ(shown.action, cdl::ActionPrint);
    // The command turns `CancelError` on itself, so a cancelled print dialog arrives as an error
    // and skips the printing steps.
    EXPECT_TRUE(shown.properties.CancelError);
    EXPECT_EQ(shown.properties.Flags, 0x140004);
    EXPECT_EQ(shown.properties.DialogTitle, "Imprimer");

    QStringList expected = fontCalls;
    // NewPage follows the last copy as well, just before EndDoc.
    for (int copy = 0; copy < 3; ++copy)
        expected << QStringLiteral("Print Été\r\nà Noël") << QStringLiteral("NewPage");
    expected << QStringLiteral("EndDoc");
    EXPECT_EQ(printer.calls, expected);
    EXPECT_EQ(process.doEventsCount, 1);
    EXPECT_TRUE(callsWhenEventsRan.isEmpty());
    EXPECT_EQ(pointerWhenEventsRan, pointer::Default);
    EXPECT_EQ(screen.history, (std::vector<int>{pointer::Hourglass, pointer::Default}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Appearance, PrintingChangesNeitherTheDocumentNorTheState)
{
    load();
    text.setText(QStringLiteral("abc"));
    // Setting the text after load() has already named the document "texte.txt", so the path
    // checked below was there before printing. `Modified` is cleared so that a 1 afterwards could
    // only come from the print.
    state().Modified = 0;
    dialogs.replies.push_back(printCopies(1));
    editor->M14_Click();
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(state().Modified, 0);
    EXPECT_EQ(state().CurrentPath, "texte.txt");
}

// With a count below one the copy loop runs zero times, but the font calls before it and the
// EndDoc after it still happen.
TEST_F(Appearance, FewerThanOneCopyPrintsNothingButEndsTheDocument)
{
    setFont("Courier New", 10.5, true, false);
    for (std::int16_t copies : {0, -1, -32768}) {
        // The fake printer keeps its calls from one print to the next, so each round starts from
        // an empty list.
        printer.calls.clear();
        dialogs.replies.push_back(printCopies(copies));
        editor->M14_Click();
        EXPECT_EQ(printer.calls, fontCalls + QStringList{"EndDoc"}) << copies;
    }
}

// A longer fraction is rounded, 10.123456 to 10.1235, and shorter sizes get no padding zeros, so
// 12 stays "12".
TEST_F(Appearance, PrinterSizesHaveFourDecimals)
{
    const struct {
        double size;
        const char *passed;
    } rows[] = {{8.25, "FontSize 8.25"}, {10.5, "FontSize 10.5"}, {10.123456, "FontSize 10.1235"}, {12, "FontSize 12"}};
    for (const auto &row : rows) {
        printer.calls.clear();
        text.setFontSize(row.size);
        dialogs.replies.push_back(printCopies(1));
        editor->M14_Click();
        // The font calls come in the order name, bold, size, italic, which puts the size at index
        // 2. The assertion stops the test before that index could be out of range.
        ASSERT_GE(printer.calls.size(), 3);
        EXPECT_EQ(printer.calls[2], row.passed) << row.size;
    }
}

// The dialog comes before the events, the hourglass and the printer, so a cancel reaches none of
// them. The single history entry is the pointer reset, which runs on this path too.
TEST_F(Appearance, CancelledPrintDialogPrintsNothing)
{
    text.setText(QStringLiteral("abc"));
    dialogs.replies.push_back(FakeDialogs::cancel());
    editor->M14_Click();

    EXPECT_TRUE(printer.calls.isEmpty());
    EXPECT_EQ(screen.pointer, pointer::Default);
    EXPECT_EQ(screen.history, std::vector<int>{pointer::Default});
    EXPECT_EQ(process.doEventsCount, 0);
    EXPECT_TRUE(messages.shown.empty());
}

// Names the printer operation to fail and which of its calls does so, counted from 1.
struct FailureRow {
    const char *name;
    const char *operation;
    int occurrence;
    int callsMade; // the failing one included
};

class PrinterFailure : public Appearance, public ::testing::WithParamInterface<FailureRow> {};

// A failing printer call ends the command at once: no later call follows, not even EndDoc, the
// pointer goes back to the default and no message is shown.
TEST_P(PrinterFailure, EndsThePrintQuietlyWithoutEndingTheDocument)
{
    text.setText(QStringLiteral("abc"));
    printer.failOn(QString::fromUtf8(GetParam().operation), GetParam().occurrence);
    dialogs.replies.push_back(printCopies(2));
    editor->M14_Click();

    EXPECT_EQ(printer.failed.size(), 1);
    EXPECT_EQ(printer.calls.size(), GetParam().callsMade) << printer.calls.join(" | ").toStdString();
    // The fake also lists the failing call, so the EndDoc row does contain "EndDoc" and is left
    // out of this check.
    if (QLatin1String(GetParam().operation) != QLatin1String("EndDoc")) {
        EXPECT_FALSE(printer.calls.contains("EndDoc"));
    }
    EXPECT_EQ(screen.pointer, pointer::Default);
    EXPECT_TRUE(messages.shown.empty());
}

// Two copies make 9 calls: 4 for the font, then Print, NewPage, Print, NewPage and EndDoc. The
// second Print is therefore call 7, the first NewPage call 6 and EndDoc call 9.
INSTANTIATE_TEST_SUITE_P(Steps, PrinterFailure,
                         ::testing::Values(FailureRow{"FontName", "FontName", 1, 1},
                                           FailureRow{"FontItalic", "FontItalic", 1, 4},
                                           FailureRow{"SecondCopy", "Print", 2, 7},
                                           FailureRow{"FirstNewPage", "NewPage", 1, 6},
                                           FailureRow{"EndDoc", "EndDoc", 1, 9}),
                         [](const auto &info) { return std::string(info.param.name); });

// Printer choice ---------------------------------------------------------

TEST_F(Appearance, PrinterSetupIsAskedForAndLetsEventsRun)
{
    editor->commonDialog().CancelError = true; // as a Print left it
    // A leftover file name from earlier use of the same dialog object; the command must clear it.
    editor->commonDialog().FileName = QStringLiteral("/home/user/lettre.txt");
    dialogs.replies.push_back(FakeDialogs::accept());
    editor->M15_Click();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog &shown = dialogs.shown[0];
    EXPECT_EQ(shown.action, cdl::ActionPrint);
    EXPECT_FALSE(shown.properties.CancelError);
    EXPECT_EQ(shown.properties.FileName, "");
    // Printer setup uses the same action as printing, so the flags are what tells the two dialogs
    // apart.
    EXPECT_EQ(shown.properties.Flags, 0x40);
    EXPECT_EQ(shown.properties.DialogTitle, "Imprimer");
    EXPECT_EQ(process.doEventsCount, 1);
    EXPECT_TRUE(printer.calls.isEmpty());
}

// The first click is cancelled and the second meets a printer error. Both let events run once, and
// neither touches the document, the printer or the pointer.
TEST_F(Appearance, CancelledOrFailingPrinterSetupChangesNothing)
{
    load();
    const EditorState before = state();
    dialogs.replies.push_back(FakeDialogs::cancel());
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void, which does not fit a reply.
    dialogs.replies.push_back([](CommonDialogProperties &) -> bool {
        throw PlatformError(error::PrinterError, QStringLiteral("aucune imprimante"));
    });
    editor->M15_Click();
    editor->M15_Click(); // must not let the failure out into the event loop

    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(process.doEventsCount, 2);
    EXPECT_TRUE(printer.calls.isEmpty());
    EXPECT_EQ(state().Modified, before.Modified);
    EXPECT_EQ(state().CurrentPath, before.CurrentPath);
    EXPECT_EQ(screen.history, std::vector<int>{});
}

} // namespace
} // namespace vell
