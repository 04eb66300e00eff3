#pragma once

#include "platform/MainWindowView.h"

#include <QMainWindow>
#include <QMap>

class QAction;

namespace vell {

class ConfirmPanel;
class MainWindowEvents;
class QtTextControl;

// Editeur on screen: the menus, the text area filling the window and the
// confirmation panel over it. What happens on them is told to `events`.
class MainWindow : public QMainWindow, public MainWindowView {
    Q_OBJECT
public:
    explicit MainWindow(QtTextControl &text);
    void setEvents(MainWindowEvents *events);
    // The place and size the window opens with, once it is shown.
    void placeInitially();

    QAction *action(MenuItem item) const { return actions_.value(item); }
    ConfirmPanel *panel() const { return panel_; }

    // The caption as the editor set it, before it is made fit to show.
    QString caption() const { return caption_; }

    void setCaption(const QString &caption) override;
    void setMenuEnabled(MenuItem item, bool enabled) override;
    double width() const override;
    double height() const override;
    void unload() override;
    void showAboutBox() override;
    void showSearchDialog(SearchDialogHandlers &handlers) override;
    void showReplaceDialog(ReplaceDialogHandlers &handlers) override;
    MovableControl &confirmPanel() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();

    QtTextControl &text_;
    MainWindowEvents *events_ = nullptr;
    ConfirmPanel *panel_ = nullptr;
    QMap<MenuItem, QAction *> actions_;
    QString caption_;
    bool placed_ = true;
};

} // namespace vell
