// The font and colour dialogs of the common dialog, offscreen.

#include "windows/FontDialog.h"
#include "windows/QtCommonDialog.h"

#include "PrintTools.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QListWidget>

#include <gtest/gtest.h>

namespace vell {
namespace {

using printing::whenModal;

// What the dialog showed on opening, before the test touched it. A font dialog fills family, size
// and style, a colour dialog fills colour, and the other fields keep their defaults. played stays
// false when no dialog of the expected type came up.
struct Seen {
    bool played = false;
    QString title;
    QString family;
    QString size;
    int style = -1;
    QColor colour;
};

// Shows the dialog; `choose` acts on it as a user would before it is closed
// with Ok, or with Cancel when `accept` is false.
template <typename Dialog>
bool play(QtCommonDialog &dialogs, int action, CommonDialogProperties &p, Seen &seen, bool accept,
          std::function<void(Dialog &)> choose = {})
{
    // Armed before show(), which does not return until the dialog closes; the timer then fires
    // inside the dialog's own loop. accept and choose are copied into the callback, while seen is
    // a reference and must outlive the showing.
    whenModal([&seen, accept, choose](QWidget *w) {
        auto *dialog = qobject_cast<Dialog *>(w);
        if (!dialog)
            return;
        seen.played = true;
        seen.title = dialog->windowTitle();
        // if constexpr discards the branch for the other dialog type, because the two are read
        // through different members. Reading comes before choose, so seen holds the starting state
        // and not the test's edits.
        if constexpr (std::is_same_v<Dialog, FontDialog>) {
            seen.family = dialog->template findChild<QLineEdit *>("family")->text();
            seen.size = dialog->template findChild<QLineEdit *>("size")->text();
            seen.style = dialog->template findChild<QListWidget *>("styles")->currentRow();
        } else {
            seen.colour = dialog->currentColor();
        }
        // Tests that only accept the dialog pass no function, and calling an empty std::function
        // would throw.
        if (choose)
            choose(*dialog);
        // A click on a disabled button does nothing, so choose has to leave the dialog in a state
        // where Ok is enabled, or the dialog stays open and show() does not return.
        if (accept)
            dialog->template findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        else
            dialog->reject();
    });
    return dialogs.show(action, p);
}

CommonDialogProperties fontProperties(const char *name, double size, bool bold, bool italic)
{
    CommonDialogProperties p;
    p.Flags = 1029;
    p.DialogTitle = QStringLiteral("Police");
    p.FontName = QString::fromUtf8(name);
    p.FontSize = size;
    p.FontBold = bold;
    p.FontItalic = italic;
    return p;
}

// Replaces the field's text by key events, one per character, so the dialog reacts as it does to
// typing, including to the halfway texts: "11,5" passes through "1", "11" and "11,". Without
// selectAll the keys would be added to the text already there.
void typeInto(FontDialog &d, const char *field, const QString &text)
{
    auto *edit = d.findChild<QLineEdit *>(QLatin1String(field));
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

TEST(FontDialog, StartsAtThePresetFontAndKeepsAFractionalSize)
{
    QtCommonDialog dialogs;
    CommonDialogProperties p = fontProperties("DejaVu Serif", 10.5, true, false);
    Seen seen;
    ASSERT_TRUE(play<FontDialog>(dialogs, cdl::ActionFont, p, seen, true));
    ASSERT_TRUE(seen.played);
    EXPECT_EQ(seen.title, "Police");
    EXPECT_EQ(seen.family, "DejaVu Serif");
    // Compared through parseSize, so the field may show either "10,5" or "10.5".
    EXPECT_EQ(FontDialog::parseSize(seen.size), 10.5) << seen.size.toStdString();
    EXPECT_EQ(seen.style, 2); // "Gras"
    EXPECT_EQ(p.FontName, "DejaVu Serif");
    EXPECT_DOUBLE_EQ(p.FontSize, 10.5);
    EXPECT_TRUE(p.FontBold);
    EXPECT_FALSE(p.FontItalic);
}

TEST(FontDialog, ReturnsWhatTheUserPicksAndTypes)
{
    QtCommonDialog dialogs;
    CommonDialogProperties p = fontProperties("DejaVu Serif", 10.5, true, false);
    Seen seen;
    ASSERT_TRUE(play<FontDialog>(dialogs, cdl::ActionFont, p, seen, true, [](FontDialog &d) {
        auto *families = d.findChild<QListWidget *>("families");
        // value(0) gives null instead of reading past the end when the family is not in the list.
        families->setCurrentItem(families->findItems(QStringLiteral("DejaVu Sans Mono"), Qt::MatchExactly).value(0));
        // The preset is bold, so choosing this row has to clear bold as well as set italic; both
        // are checked below.
        d.findChild<QListWidget *>("styles")->setCurrentRow(1); // "Italique"
        typeInto(d, "size", QStringLiteral("11,5"));
    }));
    EXPECT_EQ(p.FontName, "DejaVu Sans Mono");
    EXPECT_DOUBLE_EQ(p.FontSize, 11.5);
    EXPECT_FALSE(p.FontBold);
    EXPECT_TRUE(p.FontItalic);
}

TEST(FontDialog, ASizePickedInTheListAndAFamilyTyped)
{
    QtCommonDialog dialogs;
    CommonDialogProperties p = fontProperties("DejaVu Serif", 8.25, false, false);
    Seen seen;
    // The reverse of the previous test: here the size comes from the list and the family from the
    // keyboard, so both ways into each field are covered.
    ASSERT_TRUE(play<FontDialog>(dialogs, cdl::ActionFont, p, seen, true, [](FontDialog &d) {
        auto *sizes = d.findChild<QListWidget *>("sizes");
        sizes->setCurrentItem(sizes->findItems(QStringLiteral("14"), Qt::MatchExactly).value(0));
        typeInto(d, "family", QStringLiteral("DejaVu Sans"));
    }));
    EXPECT_EQ(p.FontName, "DejaVu Sans");
    EXPECT_DOUBLE_EQ(p.FontSize, 14);
}

TEST(FontDialog, OkWaitsForASize)
{
    // The dialog is never run here; Ok is looked up once and its state read after each edit. Going
    // from 12 to 0 to 9 shows that the button comes back as well as goes away.
    FontDialog dialog(true);
    dialog.setCurrentFont(QStringLiteral("DejaVu Sans"), 12, false, false);
    QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    typeInto(dialog, "size", QStringLiteral("0"));
    EXPECT_FALSE(ok->isEnabled());
    typeInto(dialog, "size", QStringLiteral("9"));
    EXPECT_TRUE(ok->isEnabled());
}

TEST(FontDialog, ReadsSizesWithEitherDecimalMark)
{
    // Sizes from 1 to 1638 are accepted, both ends included. Everything else gives 0: 1639 and 0,5
    // lie just outside the range, and empty text or a word is no number at all.
    const struct {
        const char *typed;
        double points;
    } rows[] = {{"10,5", 10.5}, {"10.5", 10.5}, {"8,25", 8.25}, {"1", 1}, {"1638", 1638},
                {"1639", 0},    {"0", 0},       {"0,5", 0},     {"", 0},  {"douze", 0}};
    for (const auto &row : rows)
        EXPECT_EQ(FontDialog::parseSize(QString::fromUtf8(row.typed)), row.points) << row.typed;
}

TEST(FontDialog, OffersLatinFontsAndKeepsAPresetNameItDoesNotHave)
{
    QtCommonDialog dialogs;
    // The preset name has to survive in the field and in the result even if the list has no such
    // family, so that pressing Ok without a change does not swap the user's font.
    CommonDialogProperties p = fontProperties("MS Sans Serif", 8.25, false, false);
    Seen seen;
    QStringList offered;
    ASSERT_TRUE(play<FontDialog>(dialogs, cdl::ActionFont, p, seen, true, [&offered](FontDialog &d) {
        auto *families = d.findChild<QListWidget *>("families");
        for (int i = 0; i < families->count(); ++i)
            offered << families->item(i)->text();
    }));
    EXPECT_EQ(seen.family, "MS Sans Serif");
    EXPECT_EQ(p.FontName, "MS Sans Serif");
    EXPECT_DOUBLE_EQ(p.FontSize, 8.25);
    // Also proves that the list was filled; the loop below would pass on an empty one.
    EXPECT_TRUE(offered.contains("DejaVu Sans"));
    const QStringList latin = QFontDatabase::families(QFontDatabase::Latin);
    for (const QString &family : offered)
        EXPECT_TRUE(latin.contains(family)) << family.toStdString();
}

TEST(FontDialog, CancelledLeavesThePropertiesAsTheyWere)
{
    QtCommonDialog dialogs;
    CommonDialogProperties p = fontProperties("DejaVu Serif", 8.25, false, true);
    Seen seen;
    // Both fields are edited before the cancel, so a dialog that wrote its edits straight into p
    // would be caught below.
    EXPECT_FALSE(play<FontDialog>(dialogs, cdl::ActionFont, p, seen, false, [](FontDialog &d) {
        typeInto(d, "family", QStringLiteral("DejaVu Sans"));
        typeInto(d, "size", QStringLiteral("20"));
    }));
    // A false result alone could also mean that the dialog never opened.
    ASSERT_TRUE(seen.played);
    EXPECT_EQ(p.FontName, "DejaVu Serif");
    EXPECT_DOUBLE_EQ(p.FontSize, 8.25);
    EXPECT_FALSE(p.FontBold);
    EXPECT_TRUE(p.FontItalic);
}

CommonDialogProperties colourProperties(std::uint32_t colour)
{
    CommonDialogProperties p;
    p.Flags = 1;
    p.DialogTitle = QStringLiteral("Couleur");
    p.Color = colour;
    return p;
}

TEST(ColorDialog, StartsAtThePresetColourAndReturnsTheOneChosen)
{
    QtCommonDialog dialogs;
    CommonDialogProperties p = colourProperties(0x00336699); // blue 0x33, green 0x66, red 0x99
    Seen seen;
    ASSERT_TRUE(play<QColorDialog>(dialogs, cdl::ActionColor, p, seen, true,
                                   [](QColorDialog &d) { d.setCurrentColor(QColor(0x12, 0x34, 0x56)); }));
    ASSERT_TRUE(seen.played);
    EXPECT_EQ(seen.title, "Couleur");
    EXPECT_EQ(seen.colour, QColor(0x99, 0x66, 0x33));
    // Red sits in the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x56 << 16 | 0x34 << 8
    // | 0x12, which is 0x00563412.
    EXPECT_EQ(p.Color, 0x00563412u);
}

TEST(ColorDialog, CancelledLeavesTheColour)
{
    QtCommonDialog dialogs;
    CommonDialogProperties p = colourProperties(0x00336699);
    Seen seen;
    // If the cancelled choice leaked through, p.Color would become 0x000000FF.
    EXPECT_FALSE(play<QColorDialog>(dialogs, cdl::ActionColor, p, seen, false,
                                    [](QColorDialog &d) { d.setCurrentColor(Qt::red); }));
    ASSERT_TRUE(seen.played);
    EXPECT_EQ(p.Color, 0x00336699u);
}

TEST(ColorDialog, ASystemColourStartsAtTheDesktopsOwn)
{
    QtCommonDialog dialogs;
    CommonDialogProperties p = colourProperties(0x80000005); // the window background
    Seen seen;
    ASSERT_TRUE(play<QColorDialog>(dialogs, cdl::ActionColor, p, seen, true));
    // The expected colour is taken from the running palette and not written as a constant, since
    // it depends on the style in use.
    const QColor base = QApplication::palette().color(QPalette::Base);
    EXPECT_EQ(seen.colour, base);
    // Accepting unchanged stores the resolved colour, not the system number. A white background,
    // for instance, turns 0x80000005 into 0x00FFFFFF.
    EXPECT_EQ(p.Color, std::uint32_t(base.red()) | std::uint32_t(base.green()) << 8 | std::uint32_t(base.blue()) << 16);
}

} // namespace
} // namespace vell
