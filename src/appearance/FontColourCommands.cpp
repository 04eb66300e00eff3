#include "appearance/FontColourCommands.h"

#include "platform/CommonDialog.h"
#include "platform/PlatformError.h"
#include "platform/TextControl.h"
#include "platform/Twips.h"
#include "shared/EditorState.h"

namespace vell {

namespace {
QString ouiNon(bool value)
{
    return value ? QStringLiteral("Oui") : QStringLiteral("Non");
}
} // namespace

void FontColourCommands::chooseFont()
{
    dial_.Flags = cdl::CFScreenFonts | cdl::CFHelpButton | cdl::CFANSIOnly;
    skipOnFailure([&] { dial_.FontName = text_.fontName(); });
    skipOnFailure([&] { dial_.FontBold = text_.fontBold(); });
    skipOnFailure([&] { dial_.FontItalic = text_.fontItalic(); });
    skipOnFailure([&] { dial_.FontSize = text_.fontSize(); });
    dial_.DialogTitle = QStringLiteral("Police");
    // Cancelled or not, the values as they now stand are applied.
    skipOnFailure([&] { dial_.setAction(cdl::ActionFont); });
    skipOnFailure([&] { text_.setFontName(dial_.FontName); });
    skipOnFailure([&] { text_.setFontBold(dial_.FontBold); });
    skipOnFailure([&] { text_.setFontItalic(dial_.FontItalic); });
    skipOnFailure([&] { text_.setFontSize(dial_.FontSize); });
    skipOnFailure([&] { text_.refresh(); });
    // The name the control took, which may differ from the one asked for.
    skipOnFailure([&] { state_.PrefFontName = text_.fontName(); });
    // Reading the dialog's choices cannot fail here, so the "Oui" that a
    // failed reading would give never arises.
    state_.PrefBold = ouiNon(dial_.FontBold);
    state_.PrefItalic = ouiNon(dial_.FontItalic);
    // Out of range: the step fails and the preference keeps its value.
    roundToInt16(dial_.FontSize, state_.PrefFontSize);
}

void FontColourCommands::chooseBackColour()
{
    dial_.Flags = cdl::CCRGBInit;
    skipOnFailure([&] { dial_.Color = text_.backColor(); });
    dial_.DialogTitle = QStringLiteral("Couleur");
    skipOnFailure([&] { dial_.setAction(cdl::ActionColor); });
    skipOnFailure([&] { text_.setBackColor(dial_.Color); });
}

} // namespace vell
