#include "editor/Editeur.h"

#include "platform/PlatformError.h"
#include "platform/Twips.h"

namespace vell {

namespace {
QString ouiNon(bool value) { return value ? QStringLiteral("Oui") : QStringLiteral("Non"); }
} // namespace

void Editeur::M31_Click()
{
    Dial.Flags = cdl::CFScreenFonts | cdl::CFHelpButton | cdl::CFANSIOnly;
    TextControl &text = Texte1();
    skipOnFailure([&] { Dial.FontName = text.fontName(); });
    skipOnFailure([&] { Dial.FontBold = text.fontBold(); });
    skipOnFailure([&] { Dial.FontItalic = text.fontItalic(); });
    skipOnFailure([&] { Dial.FontSize = text.fontSize(); });
    Dial.DialogTitle = QStringLiteral("Police");
    // Cancelled or not, the values as they now stand are applied.
    skipOnFailure([&] { Dial.setAction(cdl::ActionFont); });
    skipOnFailure([&] { text.setFontName(Dial.FontName); });
    skipOnFailure([&] { text.setFontBold(Dial.FontBold); });
    skipOnFailure([&] { text.setFontItalic(Dial.FontItalic); });
    skipOnFailure([&] { text.setFontSize(Dial.FontSize); });
    skipOnFailure([&] { text.refresh(); });
    // The name the control took, which may differ from the one asked for.
    skipOnFailure([&] { state_.PrefFontName = text.fontName(); });
    // Reading the dialog's choices cannot fail here, so the "Oui" that a
    // failed reading would give never arises.
    state_.PrefBold = ouiNon(Dial.FontBold);
    state_.PrefItalic = ouiNon(Dial.FontItalic);
    // Out of range: the step fails and the preference keeps its value.
    roundToInt16(Dial.FontSize, state_.PrefFontSize);
}

void Editeur::m32_Click()
{
    Dial.Flags = cdl::CCRGBInit;
    TextControl &text = Texte1();
    skipOnFailure([&] { Dial.Color = text.backColor(); });
    Dial.DialogTitle = QStringLiteral("Couleur");
    skipOnFailure([&] { Dial.setAction(cdl::ActionColor); });
    skipOnFailure([&] { text.setBackColor(Dial.Color); });
}

} // namespace vell
