/*
 * Draws three small button pictures in code from a palette of sixteen colours, and makes icons of
 * them. A picture starts as a transparent image, is painted mostly through dot() and stroke(), and
 * becomes a pixmap at the end. Later pixels cover earlier ones, so the page has to come before the
 * glass.
 */
#include "windows/SearchArtwork.h"

#include <QImage>
#include <QPainter>

namespace vell::artwork {

namespace {

// The values index sixteenColours(), so both must keep the same order: DarkRed is 1 and gives
// (128, 0, 0).
enum Colour {
    Black,
    DarkRed,
    DarkGreen,
    DarkYellow,
    Navy,
    Purple,
    Teal,
    Silver,
    Grey,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    White,
};

QColor c(Colour colour)
{
    return sixteenColours()[colour];
}

// Square pixels on a transparent ground, no smoothing: every pixel keeps
// one of the sixteen colours.
QImage blank()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void dot(QImage &image, int x, int y, Colour colour)
{
    image.setPixelColor(x, y, c(colour));
}

// A thick line from a to b, one pixel per step along the longer axis.
void stroke(QImage &image, QPoint a, QPoint b, int thickness, Colour colour)
{
    // From (5, 12) to (12, 2) there are max(7, 10) = 10 steps; at i = 5 the integer division gives
    // x = 5 + 3 = 8 and y = 12 - 5 = 7.
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    for (int i = 0; i <= steps; ++i) {
        // The max() avoids a division by zero when both ends are the same point.
        const int x = a.x() + (b.x() - a.x()) * i / std::max(steps, 1);
        const int y = a.y() + (b.y() - a.y()) * i / std::max(steps, 1);
        // Thickness grows to the right and is cut at column 15; callers keep the other edges in
        // range.
        for (int t = 0; t < thickness; ++t)
            if (x + t < 16)
                dot(image, x + t, y, colour);
    }
}

} // namespace

const std::array<QColor, 16> &sixteenColours()
{
    static const std::array<QColor, 16> colours = {
        QColor(0, 0, 0),       QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
        QColor(0, 0, 128),     QColor(128, 0, 128), QColor(0, 128, 128), QColor(192, 192, 192),
        QColor(128, 128, 128), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
        QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255),
    };
    return colours;
}

QPixmap searchPicture()
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The page, with lines of text and its top right corner folded down.
    p.setPen(c(Black));
    p.setBrush(c(White));
    // The outline reaches one pixel beyond the given size: columns 1 to 10, rows 0 to 13.
    p.drawRect(1, 0, 9, 13);
    p.end();
    // Row 0 clears columns 7 to 10, row 3 just column 10.
    for (int y = 0; y <= 3; ++y)
        for (int x = 7 + y; x <= 10; ++x)
            image.setPixelColor(x, y, Qt::transparent);
    for (int i = 0; i <= 3; ++i) {
        dot(image, 7 + i, i, Black); // the fold
        dot(image, 7, i, Black);     // the folded flap
        dot(image, 7 + i, 3, Black);
    }
    // Inside the flap one pixel is left to fill, (8, 2); row 1 has none.
    for (int y = 1; y <= 2; ++y)
        for (int x = 8; x < 7 + y; ++x)
            dot(image, x, y, Silver);
    for (int y = 3; y <= 11; y += 2)
        for (int x = 3; x <= (y == 11 ? 6 : 8); ++x)
            dot(image, x, y, Grey);
    // The glass over the lower right: a dark rim, a light lens, a handle.
    // clang-format off
    static const char *const lens[] = {
        "..####..",
        ".#cccc#.",
        "#cwccc.#",
        "#cccccc#",
        "#cccccc#",
        "#cccccc#",
        ".#cccc#.",
        "..####..",
    };
    // clang-format on
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            // The lens covers columns 6 to 13 and rows 5 to 12; a dot in the pattern leaves the
            // page showing.
            const char k = lens[row][col];
            if (k == '#')
                dot(image, 6 + col, 5 + row, Navy);
            else if (k == 'c')
                dot(image, 6 + col, 5 + row, Cyan);
            else if (k == 'w')
                dot(image, 6 + col, 5 + row, White);
        }
    stroke(image, {12, 12}, {14, 14}, 2, Black);
    return QPixmap::fromImage(image);
}

QPixmap cancelPicture()
{
    QImage image = blank();
    stroke(image, {2, 2}, {12, 12}, 3, DarkRed);
    stroke(image, {12, 2}, {2, 12}, 3, DarkRed);
    return QPixmap::fromImage(image);
}

QPixmap tickPicture()
{
    QImage image = blank();
    stroke(image, {1, 8}, {5, 12}, 3, DarkGreen);
    stroke(image, {5, 12}, {12, 2}, 3, DarkGreen);
    return QPixmap::fromImage(image);
}

QIcon buttonIcon(const QPixmap &picture)
{
    QIcon icon(picture);
    // Whole multiples without smoothing repeat pixels and blend none: 32, 48 and 64 across.
    for (int times : {2, 3, 4})
        icon.addPixmap(picture.scaled(picture.size() * times, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return icon;
}

} // namespace vell::artwork
