// Every window, control and menu item offers a screen reader a name and a
// role.

#include "search/SearchDialogLogic.h"
#include "shared/EditorState.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/AboutBox.h"
#include "windows/FontDialog.h"
#include "windows/MainWindow.h"
#include "windows/SearchDialogs.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace vell {
namespace {

// Controls a user reaches: the window itself and whatever takes input.
std::vector<QWidget *> reachable(QWidget *window)
{
    std::vector<QWidget *> widgets = {window};
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // The window() test drops child windows: findChildren descends from the main window into
        // dialogs parented to it, which are checked as windows of their own. isVisibleTo drops
        // controls hidden in their own right, whether or not the window itself is on screen.
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        // The widget called Texte1 is admitted by object name, whatever its class, so renaming it
        // would silently take it out of the check.
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QListWidget *>(w) ||
            w->objectName() == QLatin1String("Texte1"))
            widgets.push_back(w);
    }
    return widgets;
}

void expectNamed(QWidget *window)
{
    window->show();
    for (QWidget *w : reachable(window)) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        // This ends only the helper, not the calling test. It runs before SCOPED_TRACE is in
        // place, so it prints the class name itself.
        ASSERT_NE(a, nullptr) << w->metaObject()->className();
        SCOPED_TRACE(w->objectName().toStdString() + " in " + window->objectName().toStdString());
        // The mnemonic marker is removed first, so a caption of "&" alone counts as no name.
        EXPECT_FALSE(a->text(QAccessible::Name).remove(QLatin1Char('&')).trimmed().isEmpty());
        EXPECT_NE(a->role(), QAccessible::NoRole);
    }
}

TEST(Accessibility, MainWindowAndEveryMenuItemAreNamed)
{
    QtTextControl text;
    MainWindow window(text);
    expectNamed(&window);
    QAccessibleInterface *textArea = QAccessible::queryAccessibleInterface(text.widget());
    EXPECT_EQ(textArea->role(), QAccessible::EditableText);
    EXPECT_NE(textArea->textInterface(), nullptr);
    for (QAction *menuAction : window.menuBar()->actions()) {
        QMenu *menu = menuAction->menu();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(menu);
        // Also stops on a bar entry without a menu, since querying a null object gives a null
        // interface.
        ASSERT_NE(a, nullptr);
        int named = 0;
        for (int i = 0; i < a->childCount(); ++i) {
            QAccessibleInterface *item = a->child(i);
            if (item->role() == QAccessible::Separator)
                continue;
            EXPECT_EQ(item->role(), QAccessible::MenuItem);
            EXPECT_FALSE(item->text(QAccessible::Name).isEmpty()) << menuAction->text().toStdString() << " " << i;
            ++named;
        }
        // Without this count, a menu that is empty or holds only separators would pass with
        // nothing checked.
        EXPECT_GT(named, 0);
    }
}

TEST(Accessibility, DialogsAndThePanelAreNamed)
{
    EditorState state;
    QtTextControl text;
    MainWindow window(text);
    window.show();
    AboutBox about(&window);
    expectNamed(&about);
    edrech searchLogic(state);
    SearchDialog search(&window, searchLogic);
    expectNamed(&search);
    edrempl replaceLogic(state);
    ReplaceDialog replace(&window, replaceLogic);
    expectNamed(&replace);
    FontDialog font(true, &window);
    font.setWindowTitle(QStringLiteral("Police")); // as the font command titles it
    expectNamed(&font);
    // The panel is shown before the main window is walked a second time, so that reachable() lets
    // its controls through. The dialogs above are still alive as children of the window, and the
    // window() test keeps them out.
    window.confirmPanel().setVisible(true);
    expectNamed(&window);
}

} // namespace
} // namespace vell
