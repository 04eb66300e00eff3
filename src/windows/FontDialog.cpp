/*
 * Lets the user choose a font family, a style and a size, with a sample that follows each choice.
 * The text fields hold the chosen family and size, and the lists beside them are kept in step both
 * ways: typing selects a matching row, picking a row fills the field. Signals are blocked while
 * code changes a list, so the two directions do not chase each other. A change of family also
 * rebuilds the sizes offered.
 */
#include "windows/FontDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vell {

namespace {
// Rows of the style list: bold, then italic, as bits.
enum Style { Regular = 0, Italic = 1, Bold = 2 };

// In the locale's notation with at most six significant digits and no trailing zeros: 12 stays 12,
// and 10.5 reads 10,5 in French.
QString sizeText(double points)
{
    return QLocale().toString(points, 'g', 6);
}

QListWidget *list(QWidget *parent, const char *name)
{
    auto *w = new QListWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setMinimumHeight(140);
    return w;
}
} // namespace

FontDialog::FontDialog(bool latinOnly, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialFont"));
    familyEdit_ = new QLineEdit(this);
    familyEdit_->setObjectName(QStringLiteral("family"));
    familyList_ = list(this, "families");
    styleList_ = list(this, "styles");
    sizeEdit_ = new QLineEdit(this);
    sizeEdit_->setObjectName(QStringLiteral("size"));
    // Limits only the shape of the text, a comma or a point being allowed; the range is checked by
    // parseSize.
    sizeEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}([.,]\\d{0,2})?")), sizeEdit_));
    sizeList_ = list(this, "sizes");
    sample_ = new QLabel(QStringLiteral("AaBbYyZz"), this);
    sample_->setObjectName(QStringLiteral("sample"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumHeight(60);

    const QStringList families = latinOnly ? QFontDatabase::families(QFontDatabase::Latin) : QFontDatabase::families();
    for (const QString &family : families)
        if (!QFontDatabase::isPrivateFamily(family))
            familyList_->addItem(family);
    // The order must match the bits of Style, since the row number itself is read as bold and
    // italic: row 3 is both.
    styleList_->addItems({QStringLiteral("Normal"), QStringLiteral("Italique"), QStringLiteral("Gras"),
                          QStringLiteral("Gras italique")});
    styleList_->setCurrentRow(Regular);

    auto *familyLabel = new QLabel(QStringLiteral("&Police :"), this);
    familyLabel->setBuddy(familyEdit_);
    auto *styleLabel = new QLabel(QStringLiteral("St&yle :"), this);
    styleLabel->setBuddy(styleList_);
    auto *sizeLabel = new QLabel(QStringLiteral("&Taille :"), this);
    sizeLabel->setBuddy(sizeEdit_);
    familyList_->setAccessibleName(QStringLiteral("Polices"));
    sizeList_->setAccessibleName(QStringLiteral("Tailles"));
    styleList_->setAccessibleName(QStringLiteral("Styles"));

    auto *grid = new QGridLayout;
    grid->addWidget(familyLabel, 0, 0);
    grid->addWidget(styleLabel, 0, 1);
    grid->addWidget(sizeLabel, 0, 2);
    grid->addWidget(familyEdit_, 1, 0);
    grid->addWidget(sizeEdit_, 1, 2);
    grid->addWidget(familyList_, 2, 0);
    grid->addWidget(styleList_, 1, 1, 2, 1);
    grid->addWidget(sizeList_, 2, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    auto *sampleBox = new QGroupBox(QStringLiteral("Exemple"), this);
    auto *sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(sample_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(sampleBox);
    layout->addWidget(buttons);

    // textEdited comes only from the user's typing, textChanged also from setText. Picking a row
    // therefore refreshes the sample without running the typed-text search.
    connect(familyEdit_, &QLineEdit::textEdited, this, &FontDialog::familyTyped);
    connect(familyEdit_, &QLineEdit::textChanged, this, &FontDialog::updateSample);
    connect(familyList_, &QListWidget::currentItemChanged, this, &FontDialog::familyPicked);
    connect(styleList_, &QListWidget::currentRowChanged, this, &FontDialog::updateSample);
    connect(sizeEdit_, &QLineEdit::textEdited, this, &FontDialog::sizeTyped);
    connect(sizeEdit_, &QLineEdit::textChanged, this, &FontDialog::updateSample);
    connect(sizeList_, &QListWidget::currentItemChanged, this, &FontDialog::sizePicked);
    updateSizes();
}

// Gives 0 for whatever is not a usable size: "10,5" gives 10.5, while an empty text, "0.5" and
// "2000" all give 0.
double FontDialog::parseSize(const QString &text)
{
    bool ok = false;
    const double points = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && points >= 1 && points <= 1638 ? points : 0;
}

void FontDialog::setCurrentFont(const QString &family, double points, bool bold, bool italic)
{
    // The match ignores case, so a listed family takes the list's spelling; one that is not listed
    // is kept as given.
    const QList<QListWidgetItem *> same = familyList_->findItems(family, Qt::MatchFixedString);
    familyEdit_->setText(same.isEmpty() ? family : same.constFirst()->text());
    // setText does not raise textEdited, so the list is brought in step by hand, here and for the
    // size below.
    familyTyped(familyEdit_->text());
    styleList_->setCurrentRow((bold ? Bold : 0) | (italic ? Italic : 0));
    sizeEdit_->setText(points > 0 ? sizeText(points) : QString());
    sizeTyped(sizeEdit_->text());
    updateSample();
}

QString FontDialog::family() const
{
    return familyEdit_->text().trimmed();
}
double FontDialog::pointSize() const
{
    return parseSize(sizeEdit_->text());
}
bool FontDialog::bold() const
{
    return styleList_->currentRow() & Bold;
}
bool FontDialog::italic() const
{
    return styleList_->currentRow() & Italic;
}

void FontDialog::familyTyped(const QString &text)
{
    // The first family that begins with what is typed, without taking the
    // typing over.
    const QSignalBlocker blocker(familyList_);
    familyList_->clearSelection();
    for (int i = 0; !text.isEmpty() && i < familyList_->count(); ++i) {
        if (familyList_->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
            familyList_->setCurrentRow(i);
            familyList_->scrollToItem(familyList_->item(i));
            break;
        }
    }
    // The sizes are looked up for the text in the field, not for the row selected by its
    // beginning.
    updateSizes();
}

void FontDialog::familyPicked()
{
    if (QListWidgetItem *item = familyList_->currentItem())
        familyEdit_->setText(item->text());
    updateSizes();
}

// Compares numbers rather than texts, so "12,0" selects the row 12. A size that is not in the list
// leaves no row selected and stays in the field.
void FontDialog::sizeTyped(const QString &text)
{
    const QSignalBlocker blocker(sizeList_);
    sizeList_->clearSelection();
    const double points = parseSize(text);
    for (int i = 0; i < sizeList_->count(); ++i)
        if (parseSize(sizeList_->item(i)->text()) == points) {
            sizeList_->setCurrentRow(i);
            break;
        }
}

void FontDialog::sizePicked()
{
    if (QListWidgetItem *item = sizeList_->currentItem())
        sizeEdit_->setText(item->text());
}

void FontDialog::updateSizes()
{
    QList<int> sizes = QFontDatabase::pointSizes(family());
    // Families that scale, and those with no sizes known, get the standard list; the others offer
    // just their own sizes.
    if (sizes.isEmpty() || QFontDatabase::isSmoothlyScalable(family()))
        sizes = QFontDatabase::standardSizes();
    const QSignalBlocker blocker(sizeList_);
    sizeList_->clear();
    for (int size : sizes)
        sizeList_->addItem(QString::number(size));
    // Clearing the list lost its selection, so the row for the size in the field is found again;
    // the field itself is not changed.
    sizeTyped(sizeEdit_->text());
}

// Draws the sample and decides whether Ok can be pressed: that takes a valid size and a family
// that is not blank, though not necessarily a listed one. A size of 96 shows at 72 here, but
// pointSize still returns 96.
void FontDialog::updateSample()
{
    QFont font(family());
    const double points = pointSize();
    if (points > 0)
        font.setPointSizeF(std::min(points, 72.0)); // the sample keeps a sensible height
    font.setBold(bold());
    font.setItalic(italic());
    sample_->setFont(font);
    ok_->setEnabled(points > 0 && !family().isEmpty());
}

} // namespace vell
