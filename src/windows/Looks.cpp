/*
 * Supplies the windows' design font and turns stored colour numbers into Qt colours. setColour
 * passes its value through colourFromValue, so it takes plain and system colours alike.
 */
#include "windows/Looks.h"

#include <QApplication>
#include <QWidget>

namespace vell {

QFont designFont(double points, bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QColor colourFromValue(std::uint32_t value)
{
    // Red is in the lowest byte: 0x000080FF gives red 255, green 128, blue 0. Bits 24 to 30 are
    // ignored.
    if (!(value & 0x80000000u))
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    const QPalette palette = QApplication::palette();
    // Only the low 16 bits choose: 0x8000000F reaches case 15, the Button role. A number without a
    // case gets the Window role.
    switch (value & 0xFFFF) {
    case 2:
    case 13: return palette.color(QPalette::Highlight); // active caption, highlight
    case 5: return palette.color(QPalette::Base);       // window
    case 7:
    case 8: return palette.color(QPalette::Text); // menu text, window text
    case 9:
    case 14: return palette.color(QPalette::HighlightedText);          // caption text, highlighted text
    case 15: return palette.color(QPalette::Button);                   // button face
    case 16: return palette.color(QPalette::Mid);                      // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text); // grey text
    case 18: return palette.color(QPalette::ButtonText);
    case 20: return palette.color(QPalette::Light); // button highlight
    case 21: return palette.color(QPalette::Shadow);
    case 22: return palette.color(QPalette::Midlight);
    case 23: return palette.color(QPalette::ToolTipText);
    case 24: return palette.color(QPalette::ToolTipBase);
    default: return palette.color(QPalette::Window);
    }
}

void setColour(QWidget *widget, QPalette::ColorRole role, std::uint32_t value)
{
    // Changes a copy of the widget's own palette, so its other roles keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(role, colourFromValue(value));
    widget->setPalette(palette);
}

} // namespace vell
