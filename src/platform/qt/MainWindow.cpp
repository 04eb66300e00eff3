/*
 * Builds the main window around the text control and carries menu choices, resizing and closing to
 * the editor. The constructor makes the text area, the panel and the menus with no editor at hand;
 * setEditor() supplies it afterwards, and until then whatever needs one does nothing. The editor's
 * Form_ handlers are called through its guarded(). Closing passes through closeEvent(), which asks
 * the editor first unless it is already unloaded.
 */
#include "platform/qt/MainWindow.h"

#include "editor/Editeur.h"
#include "platform/FileNames.h"
#include "platform/qt/AboutBox.h"
#include "platform/qt/Artwork.h"
#include "platform/qt/ConfirmPanel.h"
#include "platform/qt/QtTextControl.h"
#include "platform/qt/QtTwips.h"
#include "platform/qt/SearchDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>

#include <optional>

namespace vell {

namespace {

// The text area always covers the whole inside; the panel lies over it.
class TextArea : public QWidget {
public:
    // Taking the text widget as a child also hands over its deletion, by Qt's parent rule.
    TextArea(QWidget *text, QWidget *parent) : QWidget(parent), text_(text) { text_->setParent(this); }

protected:
    void resizeEvent(QResizeEvent *) override { text_->setGeometry(rect()); }

private:
    QWidget *text_;
};

// One row of a menu. Rows with the same menuName land in one menu, captioned by the first of them.
// A separator uses only its name; its caption and shortcut are ignored.
struct MenuEntry {
    const char *menuName;
    const char *menuCaption;
    std::optional<MenuItem> item; // none: a separator
    const char *name;
    const char *caption;
    QKeySequence shortcut;
};

// Screen order; M13 comes last in its menu.
const MenuEntry menuTable[] = {
    {"M1", "&Fichier", MenuItem::M10, "M10", "&Nouveau", {}},
    {"M1", "&Fichier", MenuItem::M11, "M11", "&Ouvrir...", {}},
    {"M1", "&Fichier", MenuItem::M12, "M12", "&Enregistrer...", {}},
    {"M1", "&Fichier", std::nullopt, "tiret1", "-", {}},
    {"M1", "&Fichier", MenuItem::M14, "M14", "&Imprimer...", {}},
    {"M1", "&Fichier", MenuItem::M15, "M15", "&Choisir imprimante...", {}},
    {"M1", "&Fichier", std::nullopt, "tiret2", "-", {}},
    {"M1", "&Fichier", MenuItem::M13, "M13", "&Quitter", {}},
    {"M2", "&Editer", MenuItem::M21, "M21", "Cou&per", QKeySequence(Qt::CTRL | Qt::Key_X)},
    {"M2", "&Editer", MenuItem::M22, "M22", "&Copier", QKeySequence(Qt::CTRL | Qt::Key_C)},
    {"M2", "&Editer", MenuItem::M23, "M23", "Co&ller", QKeySequence(Qt::CTRL | Qt::Key_V)},
    {"M2", "&Editer", std::nullopt, "tiret3", "-", {}},
    {"M2", "&Editer", MenuItem::M24, "M24", "&Rechercher...", {}},
    {"M2", "&Editer", MenuItem::M25, "M25", "&Suivant", QKeySequence(Qt::Key_F3)},
    {"M2", "&Editer", std::nullopt, "tiret4", "-", {}},
    {"M2", "&Editer", MenuItem::M26, "M26", "Re&mplacer...", {}},
    {"m3", "&Options", MenuItem::M31, "M31", "&Police...", QKeySequence(Qt::CTRL | Qt::Key_P)},
    {"m3", "&Options", MenuItem::m32, "m32", "&Couleur de fond...", {}},
    {"M4", "&?", MenuItem::M41, "M41", "&A propos...", {}},
};

// Works on its own copy and drops each ampersand: "&Fichier" gives "Fichier", "&?" gives "?".
QString withoutAccessKey(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

} // namespace

MainWindow::MainWindow(QtTextControl &text) : text_(text)
{
    setObjectName(QStringLiteral("Editeur"));
    setCaption(AppTitle);
    setWindowIcon(artwork::appIconSet());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    setFont(font);

    auto *area = new TextArea(text_.widget(), this);
    area->setObjectName(QStringLiteral("TextArea"));
    text_.widget()->setObjectName(QStringLiteral("Texte1"));
    text_.widget()->setAccessibleName(QStringLiteral("Texte du document"));
    setCentralWidget(area);
    panel_ = new ConfirmPanel(area, text_.widget());
    buildMenus();
}

void MainWindow::setEditor(Editeur *editor)
{
    editor_ = editor;
    panel_->setEditor(editor);
}

void MainWindow::buildMenus()
{
    QMap<QString, QMenu *> menus;
    for (const MenuEntry &entry : menuTable) {
        // A reference into the map: a name met for the first time gives a null pointer, and the
        // assignment below stores the new menu there for the rows that follow.
        QMenu *&menu = menus[QLatin1String(entry.menuName)];
        if (!menu) {
            menu = menuBar()->addMenu(QString::fromUtf8(entry.menuCaption));
            menu->setObjectName(QLatin1String(entry.menuName));
            menu->setAccessibleName(withoutAccessKey(QString::fromUtf8(entry.menuCaption)));
        }
        if (!entry.item) {
            menu->addSeparator()->setObjectName(QLatin1String(entry.name));
            continue;
        }
        const MenuItem item = *entry.item;
        QAction *action = menu->addAction(QString::fromUtf8(entry.caption));
        action->setObjectName(QLatin1String(entry.name));
        action->setShortcut(entry.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(Editeur::initiallyEnabled(item));
        // editor_ is read when the action fires, not here: the constructor builds the menus before
        // setEditor() can run.
        connect(action, &QAction::triggered, this, [this, item] {
            if (editor_)
                editor_->click(item);
        });
        // Separators never get this far, so actions_ holds real commands only.
        actions_.insert(item, action);
    }
}

// Clearing placed_ makes the next show event place the window once more. At 96 dpi a pixel is 15
// twips, so 7455 by 4830 comes to 497 by 322 pixels.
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
    // Set before the timer is queued: later show events return above and leave the window where
    // the user put it.
    placed_ = true;
    // The frame is known only once the window is framed: place it again
    // then, so that the outer size is the one asked for.
    QTimer::singleShot(0, this, [this] { placeTopLevel(this, 3315, 2895, 7455, 4830); });
}

// Qt's upper case, in the title rule, makes U+FFFD of the bytes of a path
// that are not UTF-8, but only from the first letter it changes on: those
// before it show as U+FFFD too. The caption reads back as it was set.
void MainWindow::setCaption(const QString &caption)
{
    caption_ = caption;
    setWindowTitle(displayFileName(caption));
}

QString MainWindow::caption() const
{
    return caption_;
}

void MainWindow::setMenuEnabled(MenuItem item, bool enabled)
{
    // value() gives null for an item without an action, and the call then changes nothing.
    if (QAction *a = actions_.value(item))
        a->setEnabled(enabled);
}

bool MainWindow::isMenuEnabled(MenuItem item) const
{
    QAction *a = actions_.value(item);
    return a && a->isEnabled();
}

// Measured with the window frame, like the outer size asked for at placement.
double MainWindow::width() const
{
    return twips(frameGeometry().width(), this);
}

double MainWindow::height() const
{
    return twips(frameGeometry().height(), this);
}

// Form_Unload comes before close(), because close() leads to closeEvent(), which skips both the
// question and a second Form_Unload if unloaded() is true by then.
void MainWindow::unload()
{
    if (editor_)
        editor_->guarded([this] { editor_->Form_Unload(); });
    close();
}

void MainWindow::showAboutBox()
{
    // Lives on the stack: exec() returns only once the box is closed, and the box is destroyed
    // right after.
    AboutBox box(this);
    box.exec();
}

void MainWindow::showSearchDialog()
{
    if (editor_)
        runSearchDialog(this, editor_->state);
}

void MainWindow::showReplaceDialog()
{
    if (editor_)
        runReplaceDialog(this, editor_->state);
}

MovableControl &MainWindow::confirmPanel()
{
    return *panel_;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (editor_ && !editor_->unloaded()) {
        // Starts true so that, should guarded() absorb an exception before the answer is assigned,
        // the window stays open.
        bool keepOpen = true;
        editor_->guarded([&] { keepOpen = editor_->Form_QueryUnload(); });
        if (keepOpen) {
            event->ignore();
            return;
        }
        editor_->guarded([this] { editor_->Form_Unload(); });
    }
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Resize events can arrive before setEditor(), hence the check.
    if (editor_)
        editor_->guarded([this] { editor_->Form_Resize(); });
}

} // namespace vell
