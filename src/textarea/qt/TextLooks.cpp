/*
 * Checks font and place values before they are stored, throwing ahead of the assignment; a view
 * shows the look only once applyTo runs.
 */
#include "textarea/qt/TextLooks.h"

#include "platform/PlatformError.h"

#include <Qsci/qsciscintillabase.h>

#include <cmath>

namespace vell {

namespace {

using Sci = QsciScintillaBase;

[[noreturn]] void refuse()
{
    throw PlatformError(error::InvalidPropertyValue);
}

} // namespace

void TextLooks::setFontName(const QString &name)
{
    if (name.isEmpty())
        refuse();
    fontName_ = name;
}

void TextLooks::setFontSize(double points)
{
    // NaN and infinity fail isfinite; zero is refused, while 2048 itself passes.
    if (!std::isfinite(points) || points <= 0 || points > 2048)
        refuse();
    fontSize_ = points;
}

double TextLooks::place(double twips)
{
    if (!std::isfinite(twips))
        refuse();
    return twips;
}

double TextLooks::size(double twips)
{
    // Unlike a place, a size may not be negative; zero passes.
    if (!std::isfinite(twips) || twips < 0)
        refuse();
    return twips;
}

void TextLooks::applyTo(QsciScintillaBase &view) const
{
    view.SendScintilla(Sci::SCI_STYLESETBACK, Sci::STYLE_DEFAULT, long(backColor_ & 0x00FFFFFF));
    view.SendScintilla(Sci::SCI_STYLESETFORE, Sci::STYLE_DEFAULT, 0L);
    view.SendScintilla(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, fontName_.toUtf8().constData());
    // Scintilla takes hundredths of a point here: 8.25 goes in as 825.
    view.SendScintilla(Sci::SCI_STYLESETSIZEFRACTIONAL, Sci::STYLE_DEFAULT, std::lround(fontSize_ * 100));
    view.SendScintilla(Sci::SCI_STYLESETBOLD, Sci::STYLE_DEFAULT, long(fontBold_));
    view.SendScintilla(Sci::SCI_STYLESETITALIC, Sci::STYLE_DEFAULT, long(fontItalic_));
    // Copies the default style to every other style, so it must come after the settings above.
    view.SendScintilla(Sci::SCI_STYLECLEARALL);
}

} // namespace vell
