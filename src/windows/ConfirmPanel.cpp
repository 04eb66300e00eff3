/*
 * Shows a question with three answers over the text area and lets the user drag the panel by its
 * surface or its strip. Button clicks go straight to the events object. A press is reported to it
 * first, and only if it answers with beginDrag does an outline start to follow the pointer. The
 * panel does not move itself on release: it reports the drop point in twips and leaves the move to
 * the receiver.
 */
#include "windows/ConfirmPanel.h"

#include "platform/MainWindowEvents.h"
#include "windows/Looks.h"
#include "windows/QtTwips.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>

#include <cstdint>

namespace vell {

namespace {

// SSPanel2: a raised strip with its caption centred. Its presses start the
// panel's drag with the point taken inside the strip.
class TitleStrip : public QLabel {
public:
    TitleStrip(ConfirmPanel *panel) : QLabel(QStringLiteral("Vell Editor"), panel), panel_(panel)
    {
        setObjectName(QStringLiteral("SSPanel2"));
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setAlignment(Qt::AlignCenter);
        setFont(designFont(13.5));
        setAutoFillBackground(true);
        setColour(this, QPalette::WindowText, 0x0000FFFF);
        setColour(this, QPalette::Window, 0x00FFC0C0);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { panel_->pressed(this, event); }
    void mouseMoveEvent(QMouseEvent *event) override { panel_->dragMoved(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { panel_->released(event); }

private:
    ConfirmPanel *panel_;
};

// A label keeps its presses: only the panel's own surface and its strip
// start a drag.
class PlainLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Accepting stops the press here; a QLabel would otherwise let it pass to its parent, the
    // panel, which would take it as a press on its own surface.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

QPushButton *answer(QWidget *panel, const char *name, const QString &caption, double left, double width)
{
    auto *b = new QPushButton(caption, panel);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(pxRect(left, 645, width, 450, panel));
    return b;
}

// Counts the widget itself as within, and gives false for a null `w`.
bool within(const QWidget *w, const QWidget *ancestor)
{
    for (; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

ConfirmPanel::ConfirmPanel(QWidget *parent, QWidget *textArea) : QFrame(parent), textArea_(textArea)
{
    setObjectName(QStringLiteral("Image1"));
    setAccessibleName(QStringLiteral("Image1"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setColour(this, QPalette::Window, 0x00C0C0C0);
    setGeometry(pxRect(810, 1140, 5655, 1290, parent));

    SSPanel2 = new TitleStrip(this);
    SSPanel2->setGeometry(pxRect(45, 45, 5550, 390, this));
    Label1 = new PlainLabel(QStringLiteral("Remplacer ?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(designFont(13.5));
    setColour(Label1, QPalette::WindowText, 0x00004080);
    Label1->setGeometry(pxRect(300, 690, 1785, 360, this));
    // A substitute for a missing font may run wider: widen, do not cut.
    if (Label1->sizeHint().width() > Label1->width())
        Label1->resize(Label1->sizeHint().width(), Label1->height());
    Cde_Oui = answer(this, "Cde_Oui", QStringLiteral("&Oui"), 2500, 795);
    Cde_Non = answer(this, "Cde_Non", QStringLiteral("&Non"), 3450, 795);
    Cde_Annul = answer(this, "Cde_Annul", QStringLiteral("&Annuler"), 4395, 1095);

    if (textArea_) {
        setTabOrder(textArea_, Cde_Oui);
        setTabOrder(Cde_Oui, Cde_Non);
        setTabOrder(Cde_Non, Cde_Annul);
    }
    // The events object is set after construction and may be null, so each click looks it up when
    // it happens.
    connect(Cde_Oui, &QPushButton::clicked, this, [this] {
        if (events_)
            events_->panelButtonClicked(PanelButton::Yes);
    });
    connect(Cde_Non, &QPushButton::clicked, this, [this] {
        if (events_)
            events_->panelButtonClicked(PanelButton::No);
    });
    connect(Cde_Annul, &QPushButton::clicked, this, [this] {
        if (events_)
            events_->panelButtonClicked(PanelButton::Cancel);
    });
    // Hidden explicitly, so showing the parent does not bring the panel up with it.
    QFrame::setVisible(false);
}

ConfirmPanel::~ConfirmPanel()
{
    // The outline has no parent, so Qt does not delete it with the panel; it is null if no drag
    // ever started.
    delete outline_;
}

void ConfirmPanel::move(double leftTwips, double topTwips)
{
    QFrame::move(px(leftTwips, this), px(topTwips, this));
}

double ConfirmPanel::left() const
{
    return twips(x(), this);
}

double ConfirmPanel::top() const
{
    return twips(y(), this);
}

void ConfirmPanel::pressed(QWidget *control, QMouseEvent *event)
{
    event->accept();
    // A drag whose release never came (the grab lost to another window)
    // ends here without a drop.
    if (dragging_) {
        dragging_ = false;
        outline_->hide();
    }
    if (!events_)
        return;
    // Cleared before the event is raised, since beginDrag must be called from within panelPressed
    // to count: the flag is read as soon as that call returns.
    dragRequested_ = false;
    const QPointF at = event->position();
    // Measured inside the pressed control, so a press on the strip is reported relative to the
    // strip, not to the panel.
    const double x = twips(at.x(), this), y = twips(at.y(), this);
    events_->panelPressed(control == this ? PanelPart::Surface : PanelPart::TitleStrip, x, y);
    if (!dragRequested_)
        return;
    dragging_ = true;
    // Kept relative to the panel whichever control was pressed. With the strip at (3, 3), a press
    // at (10, 5) inside it gives (13, 8); with the pointer at (500, 400) on the screen the
    // outline's corner is then at (487, 392).
    grab_ = control->mapTo(this, at.toPoint());
    // Without a parent the outline may leave the window, as the panel may.
    if (!outline_)
        outline_ = new QRubberBand(QRubberBand::Rectangle);
    outline_->setGeometry(QRect(event->globalPosition().toPoint() - grab_, size()));
    outline_->show();
}

void ConfirmPanel::dragMoved(QMouseEvent *event)
{
    if (dragging_)
        outline_->move(event->globalPosition().toPoint() - grab_);
}

void ConfirmPanel::released(QMouseEvent *event)
{
    if (!dragging_)
        return;
    dragging_ = false;
    outline_->hide();
    const QPoint global = event->globalPosition().toPoint();
    QWidget *under = QApplication::widgetAt(global);
    // A drop counts only over the text area or one of its children; a release over the panel
    // itself, or outside the program's widgets, just ends the drag.
    if (!events_ || !textArea_ || !under || within(under, this) || !within(under, textArea_))
        return;
    const QPointF inside = textArea_->mapFromGlobal(event->globalPosition());
    events_->panelDropped(twips(inside.x(), textArea_), twips(inside.y(), textArea_));
}

} // namespace vell
