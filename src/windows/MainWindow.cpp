#include "windows/MainWindow.h"

#include "codecs/FileNames.h"
#include "platform/MainWindowEvents.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/AboutBox.h"
#include "windows/Artwork.h"
#include "windows/ConfirmPanel.h"
#include "windows/Looks.h"
#include "windows/QtTwips.h"
#include "windows/SearchDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>

namespace vell {

namespace {

// The text area always covers the whole inside; the panel lies over it.
class TextArea : public QWidget {
public:
    TextArea(QWidget *text, QWidget *parent) : QWidget(parent), text_(text) { text_->setParent(this); }

protected:
    void resizeEvent(QResizeEvent *) override { text_->setGeometry(rect()); }

private:
    QWidget *text_;
};

QString withoutAccessKey(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

} // namespace

MainWindow::MainWindow(QtTextControl &text) : text_(text)
{
    setObjectName(QStringLiteral("Editeur"));
    // The caption at start; the title rule takes it over from the first
    // change of the document on.
    setCaption(QStringLiteral("Vell Editor"));
    setWindowIcon(artwork::appIconSet());
    setFont(designFont());

    auto *area = new TextArea(text_.widget(), this);
    area->setObjectName(QStringLiteral("TextArea"));
    text_.widget()->setObjectName(QStringLiteral("Texte1"));
    text_.widget()->setAccessibleName(QStringLiteral("Texte du document"));
    setCentralWidget(area);
    panel_ = new ConfirmPanel(area, text_.widget());
    buildMenus();
}

void MainWindow::setEvents(MainWindowEvents *events)
{
    events_ = events;
    panel_->setEvents(events);
}

void MainWindow::buildMenus()
{
    QMap<Menu, QMenu *> menus;
    for (const MenuTitle &title : menuTitles) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(title.caption));
        menu->setObjectName(QLatin1String(title.name));
        menu->setAccessibleName(withoutAccessKey(QString::fromUtf8(title.caption)));
        menus.insert(title.menu, menu);
    }
    for (const MenuEntry &entry : menuEntries) {
        QMenu *menu = menus.value(entry.menu);
        if (!entry.item) {
            menu->addSeparator()->setObjectName(QLatin1String(entry.name));
            continue;
        }
        const MenuItem item = *entry.item;
        QAction *action = menu->addAction(QString::fromUtf8(entry.caption));
        action->setObjectName(QLatin1String(entry.name));
        action->setShortcut(QKeySequence::fromString(QLatin1String(entry.shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(entry.enabledAtStart);
        connect(action, &QAction::triggered, this, [this, item] {
            if (events_)
                events_->click(item);
        });
        actions_.insert(item, action);
    }
}

void MainWindow::placeInitially()
{
    placeTopLevel(this, 3315, 2895, 7455, 4830);
    placed_ = false;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    // The frame is known only once the window is framed: place it again
    // then, so that the outer size is the one asked for.
    QTimer::singleShot(0, this, [this] { placeTopLevel(this, 3315, 2895, 7455, 4830); });
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Told from an event of its own, once Qt is done activating: what it
    // does may show a message box.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] {
            if (events_ && !events_->unloaded() && isActiveWindow())
                events_->activated();
        });
}

// Qt's upper case, in the title rule, makes U+FFFD of the bytes of a path
// that are not UTF-8, but only from the first letter it changes on: those
// before it show as U+FFFD too. The caption reads back as it was set.
void MainWindow::setCaption(const QString &caption)
{
    caption_ = caption;
    setWindowTitle(displayFileName(caption));
}

void MainWindow::setMenuEnabled(MenuItem item, bool enabled)
{
    if (QAction *a = actions_.value(item))
        a->setEnabled(enabled);
}

double MainWindow::width() const
{
    return twips(frameGeometry().width(), this);
}

double MainWindow::height() const
{
    return twips(frameGeometry().height(), this);
}

void MainWindow::unload()
{
    if (events_)
        events_->unloading();
    close();
}

void MainWindow::showAboutBox()
{
    AboutBox box(this);
    box.exec();
}

void MainWindow::showSearchDialog(SearchDialogHandlers &handlers)
{
    runSearchDialog(this, handlers);
}

void MainWindow::showReplaceDialog(ReplaceDialogHandlers &handlers)
{
    runReplaceDialog(this, handlers);
}

MovableControl &MainWindow::confirmPanel()
{
    return *panel_;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (events_ && !events_->unloaded()) {
        if (events_->closeRequested()) {
            event->ignore();
            return;
        }
        events_->unloading();
    }
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (events_)
        events_->resized();
}

} // namespace vell
