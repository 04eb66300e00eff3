#include "windows/SearchDialogs.h"

#include "windows/Looks.h"
#include "windows/QtTwips.h"
#include "windows/SearchArtwork.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdint>

namespace vell {

namespace {

constexpr std::uint32_t Brown = 0x00004080;
constexpr std::uint32_t Green = 0x0000C000;
constexpr std::uint32_t OrangeRed = 0x000040C0;
constexpr std::uint32_t Blue = 0x00C00000;

// A fixed dialog border, a caption, and nothing else in the frame: no
// system menu, no close, minimise or maximise button.
void frameAsFixedDialog(QDialog *dialog, const char *name, const QString &caption)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setFont(designFont());
}

// The outer frame at the given place and size. The window manager's frame
// is taken to be the main window's; where the inside left would not hold
// the controls whole, down to the same margin as above them, it grows.
void placeDialog(QDialog *dialog, double left, double top, double width, double height, double contentBottom,
                 double topMargin)
{
    QSize frame(0, 0);
    if (QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr)
        frame = owner->frameGeometry().size() - owner->geometry().size();
    const QRect outer = pxRect(left, top, width, height, dialog);
    QSize inside = outer.size() - frame;
    inside.setHeight(std::max(inside.height(), px(contentBottom + topMargin, dialog)));
    dialog->setFixedSize(inside);
    dialog->move(outer.topLeft());
}

// A substitute for a font that is not installed may run wider than the
// one the layout was made for: a caption then widens its control rather
// than be cut.
void widenToItsText(QWidget *w)
{
    if (w->sizeHint().width() > w->width())
        w->resize(w->sizeHint().width(), w->height());
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, double left, double top)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    setColour(l, QPalette::WindowText, Brown);
    l->move(px(left, parent), px(top, parent));
    l->adjustSize(); // sized to its text
    return l;
}

QLineEdit *textBox(QWidget *parent, const char *name, double left, double top, double width, double height)
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setGeometry(pxRect(left, top, width, height, parent));
    return t;
}

// Neither default nor auto-default: Enter triggers no button.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QPixmap &picture,
                    std::uint32_t colour, double left, double top, double width, double height)
{
    auto *b = new QPushButton(artwork::buttonIcon(picture), caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setIconSize(QSize(16, 16));
    b->setAutoDefault(false);
    b->setDefault(false);
    setColour(b, QPalette::ButtonText, colour);
    b->setGeometry(pxRect(left, top, width, height, parent));
    return b;
}

} // namespace

SearchDialog::SearchDialog(QWidget *parent, SearchDialogHandlers &handlers) : QDialog(parent), handlers_(handlers)
{
    frameAsFixedDialog(this, "edrech", QStringLiteral("Rechercher..."));
    Etiquette1 = label(this, "Etiquette1", QStringLiteral("Entrez le texte à rechercher:"), 120, 180);
    Texte1 = textBox(this, "Texte1", 300, 480, 5055, 285);
    // The label above names the box for screen readers; it is no buddy, as
    // it has no access key.
    Texte1->setAccessibleName(QStringLiteral("Entrez le texte à rechercher:"));
    Cde_Ok = button(this, "Cde_Ok", QStringLiteral("&Chercher"), artwork::searchPicture(), Green, 1200, 900, 1230, 600);
    cde_annul = button(this, "cde_annul", QStringLiteral("&Annuler"), artwork::cancelPicture(), OrangeRed, 3375, 900,
                       1230, 600);
    setTabOrder(Texte1, Cde_Ok);
    setTabOrder(Cde_Ok, cde_annul);
    Texte1->setFocus();
    placeDialog(this, 2235, 2430, 5640, 1695, 900 + 600, 180);

    connect(Cde_Ok, &QPushButton::clicked, this, [this] {
        handlers_.Cde_Ok_Click(Texte1->text());
        done(Accepted);
    });
    connect(cde_annul, &QPushButton::clicked, this, [this] {
        handlers_.cde_annul_Click();
        done(Rejected);
    });
}

ReplaceDialog::ReplaceDialog(QWidget *parent, ReplaceDialogHandlers &handlers) : QDialog(parent), handlers_(handlers)
{
    handlers_.Form_Load();
    frameAsFixedDialog(this, "edrempl", QStringLiteral("Remplacer..."));
    Etiquette1 = label(this, "Etiquette1", QStringLiteral("&Texte à chercher :"), 120, 120);
    Texte1 = textBox(this, "Texte1", 1800, 120, 4215, 285);
    Etiquette2 = label(this, "Etiquette2", QStringLiteral("Remp&lacer par :"), 120, 480);
    Texte2 = textBox(this, "Texte2", 1800, 480, 4215, 285);
    // With a buddy the & marks an access key instead of showing.
    Etiquette1->setBuddy(Texte1);
    Etiquette2->setBuddy(Texte2);
    Etiquette1->adjustSize();
    Etiquette2->adjustSize();
    Coche1 = new QCheckBox(QStringLiteral("Res&pect des majuscules/minuscules"), this);
    Coche1->setObjectName(QStringLiteral("Coche1"));
    setColour(Coche1, QPalette::WindowText, OrangeRed);
    Coche1->setGeometry(pxRect(1500, 900, 3495, 225, this));
    widenToItsText(Coche1);
    cde_verif =
        button(this, "cde_verif", QStringLiteral("&Vérifier"), artwork::searchPicture(), Blue, 315, 1410, 1650, 600);
    cde_tout = button(this, "cde_tout", QStringLiteral("&Remplacer tout"), artwork::tickPicture(), Green, 2235, 1410,
                      1650, 600);
    cde_annul = button(this, "cde_annul", QStringLiteral("&Annuler"), artwork::cancelPicture(), OrangeRed, 4140, 1410,
                       1650, 600);
    setTabOrder(Texte1, Texte2);
    setTabOrder(Texte2, Coche1);
    setTabOrder(Coche1, cde_verif);
    setTabOrder(cde_verif, cde_tout);
    setTabOrder(cde_tout, cde_annul);
    Texte1->setFocus();
    placeDialog(this, 1710, 2880, 6135, 2190, 1410 + 600, 120);

    connect(Coche1, &QCheckBox::toggled, this, [this](bool ticked) { handlers_.Coche1_Click(ticked); });
    connect(cde_verif, &QPushButton::clicked, this, [this] {
        handlers_.cde_verif_Click(Texte1->text(), Texte2->text());
        done(Accepted);
    });
    connect(cde_tout, &QPushButton::clicked, this, [this] {
        handlers_.cde_tout_Click(Texte1->text(), Texte2->text());
        done(Accepted);
    });
    connect(cde_annul, &QPushButton::clicked, this, [this] {
        handlers_.cde_annul_Click();
        done(Rejected);
    });
}

void runSearchDialog(QWidget *parent, SearchDialogHandlers &handlers)
{
    SearchDialog dialog(parent, handlers);
    dialog.exec();
}

void runReplaceDialog(QWidget *parent, ReplaceDialogHandlers &handlers)
{
    ReplaceDialog dialog(parent, handlers);
    dialog.exec();
}

} // namespace vell
