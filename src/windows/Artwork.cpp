#include "windows/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vell::artwork {

namespace {

// A sheet of paper with a folded corner, lines of text and a quill, on a
// 32-unit grid scaled to the requested size, in colours of the classic
// 16-colour palette.
void paintIcon(QPainter &p, bool smooth)
{
    p.setRenderHint(QPainter::Antialiasing, smooth);
    QPainterPath sheet;
    sheet.moveTo(6, 2);
    sheet.lineTo(21, 2);
    sheet.lineTo(27, 8);
    sheet.lineTo(27, 30);
    sheet.lineTo(6, 30);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 128), 1.2));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(21, 2);
    fold.lineTo(21, 8);
    fold.lineTo(27, 8);
    p.setBrush(QColor(192, 192, 192));
    p.drawPath(fold);
    p.setPen(QPen(QColor(0, 128, 128), 1.4));
    for (int y = 12; y <= 26; y += 4)
        p.drawLine(QPointF(9, y), QPointF(y == 26 ? 17 : 24, y));
    QPainterPath quill;
    quill.moveTo(30, 4);
    quill.cubicTo(24, 8, 18, 16, 15, 25);
    quill.cubicTo(20, 19, 26, 13, 30, 4);
    p.setPen(QPen(QColor(128, 0, 0), 1));
    p.setBrush(QColor(255, 0, 0));
    p.drawPath(quill);
}

} // namespace

QImage appIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(size / 32.0, size / 32.0);
    // At its design size the icon keeps to its 16 colours: no blending.
    paintIcon(p, size != 32);
    return image;
}

QPixmap appIcon(int size)
{
    return QPixmap::fromImage(appIconImage(size));
}

QIcon appIconSet()
{
    QIcon icon;
    for (int size : IconSizes)
        icon.addPixmap(appIcon(size));
    return icon;
}

QPixmap aboutPicture()
{
    QPixmap pixmap(330, 191);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 191);
    sky.setColorAt(0, QColor(20, 40, 120));
    sky.setColorAt(1, QColor(150, 190, 240));
    p.fillRect(pixmap.rect(), sky);
    // Hills.
    QPainterPath hills;
    hills.moveTo(0, 150);
    hills.cubicTo(80, 110, 140, 170, 220, 130);
    hills.cubicTo(270, 110, 300, 125, 330, 120);
    hills.lineTo(330, 191);
    hills.lineTo(0, 191);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 60));
    p.drawPath(hills);
    // A large sheet with the quill, the icon's motif.
    p.save();
    p.translate(120, 20);
    p.scale(4.5, 4.5);
    paintIcon(p, true);
    p.restore();
    // Sun.
    p.setBrush(QColor(255, 220, 80));
    p.drawEllipse(QPointF(50, 45), 22, 22);
    return pixmap;
}

} // namespace vell::artwork
