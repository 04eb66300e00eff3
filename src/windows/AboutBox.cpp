/*
 * Builds a small modal dialog with a picture, a version line, an icon and one button, placed by
 * design measures that px and pxRect turn into pixels. The constructor does all the building;
 * reject and closeEvent then work together so that only an accepted result lets the dialog close.
 */
#include "windows/AboutBox.h"

#include "windows/Artwork.h"
#include "windows/Looks.h"
#include "windows/QtTwips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace vell {

AboutBox::AboutBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("EDaprop"));
    setWindowTitle(QStringLiteral("A propos de Vell Editor"));
    setModal(true);
    setFont(designFont());

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image2"));
    picture->setGeometry(pxRect(90, 90, 3225, 1725, this));
    picture->setPixmap(artwork::aboutPicture());
    picture->setScaledContents(true);
    picture->setAccessibleName(QStringLiteral("Illustration"));

    auto *label = new QLabel(QStringLiteral("Vell Editor Version 3.0"), this);
    label->setObjectName(QStringLiteral("Etiquette1"));
    label->setGeometry(pxRect(90, 1950, 3225, 420, this));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setFont(designFont(13.5));

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    const int iconSize = px(480, this);
    // Drawn for the physical pixels it covers, so it stays sharp on a
    // high-resolution screen.
    const qreal ratio = devicePixelRatioF();
    // With an iconSize of 32 and a ratio of 1.5 the pixmap is drawn 48 pixels wide, and the ratio
    // set on it next makes it cover 32 units again.
    QPixmap iconPixmap = artwork::appIcon(int(std::lround(iconSize * ratio)));
    iconPixmap.setDevicePixelRatio(ratio);
    icon->setPixmap(iconPixmap);
    icon->setGeometry(px(690, this), px(2505, this), iconSize, iconSize);
    icon->setAccessibleName(QStringLiteral("Icône de Vell Editor"));

    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("Commande1"));
    ok->setGeometry(pxRect(1380, 2550, 1155, 435, this));
    ok->setDefault(true);
    ok->setAutoFillBackground(true);
    ok->setBackgroundRole(QPalette::Window);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();

    const QRect outer = pxRect(1815, 2475, 3435, 3150, this);
    move(outer.topLeft());
    setFixedSize(outer.size());
}

// Escape closes nothing: the button is the only way out.
void AboutBox::reject() {}

void AboutBox::closeEvent(QCloseEvent *event)
{
    // The button's accept() sets the result before the dialog goes. A close asked for by the
    // window system earlier finds another result and is refused.
    if (result() == QDialog::Accepted)
        event->accept();
    else
        event->ignore();
}

} // namespace vell
