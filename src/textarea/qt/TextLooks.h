#pragma once

#include <QString>

#include <cstdint>

class QsciScintillaBase;

namespace vell {

// The text area's look and place as the editor sets them: the background
// colour and the font, drawn through Scintilla's default style, and the
// place in twips, only recorded (the main window's layout keeps the widget
// over its whole client area). A value the property cannot take is refused
// with error 380 and changes nothing.
class TextLooks {
public:
    std::uint32_t backColor() const { return backColor_; }
    void setBackColor(std::uint32_t color) { backColor_ = color; }
    QString fontName() const { return fontName_; }
    void setFontName(const QString &name);
    double fontSize() const { return fontSize_; }
    void setFontSize(double points);
    bool fontBold() const { return fontBold_; }
    void setFontBold(bool bold) { fontBold_ = bold; }
    bool fontItalic() const { return fontItalic_; }
    void setFontItalic(bool italic) { fontItalic_ = italic; }

    double top() const { return top_; }
    void setTop(double twips) { top_ = place(twips); }
    double left() const { return left_; }
    void setLeft(double twips) { left_ = place(twips); }
    double width() const { return width_; }
    void setWidth(double twips) { width_ = size(twips); }
    double height() const { return height_; }
    void setHeight(double twips) { height_ = size(twips); }

    // Draws the whole text in the colour and font.
    void applyTo(QsciScintillaBase &view) const;

private:
    static double place(double twips);
    static double size(double twips);

    std::uint32_t backColor_ = 0x00FFFFFF;
    QString fontName_ = QStringLiteral("MS Sans Serif");
    double fontSize_ = 8.25;
    bool fontBold_ = true;
    bool fontItalic_ = false;
    double top_ = 0, left_ = 0, width_ = 0, height_ = 0;
};

} // namespace vell
