/*
 * Stands in for the clipboard, screen, message box, dialogs, process and main window with objects
 * whose public fields a test sets and reads. A test queues answers or sets hooks, runs the core,
 * then looks at counts and records. Where a method both records and calls a hook, it records
 * first, so the hook already sees the call. The message box and the dialogs use up their queues
 * from the front, one entry a showing, and fall back to a default once empty. FakeServices owns
 * the doubles and lines them up as a Platform with the text area and window it is given.
 */
#pragma once

// Scriptable doubles of the platform interfaces other than the text control.

#include "FakeEventQueue.h"
#include "FakeFileSystem.h"
#include "FakeJournalStorage.h"
#include "FakePrinter.h"

#include "platform/Clipboard.h"
#include "platform/CommonDialog.h"
#include "platform/MainWindowView.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "shared/Title.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vell {

class FakeClipboard : public Clipboard {
public:
    void setText(const QString &text) override { content = text; }
    QString getText() const override { return content.value_or(QString()); }
    // Holds no value until the first setText, so a test can tell a clipboard never written from
    // one given an empty text; getText returns an empty string for both.
    std::optional<QString> content;
};

class FakeScreen : public Screen {
public:
    SelectableText *activeControl() const override { return active; }
    void setMousePointer(int p) override
    {
        pointer = p;
        // Each call is kept, repeats included, so a test can check that the pointer was set back
        // and in which order.
        history.push_back(p);
    }

    SelectableText *active = nullptr;
    int pointer = 0;
    std::vector<int> history;
};

struct ShownMessage {
    QString message;
    int style;
    QString title;
};

class FakeMessageBox : public MessageBox {
public:
    msgbox::Answer show(const QString &message, msgbox::Style style, const QString &title) override
    {
        shown.push_back({message, style, title});
        // The hook runs before the queue is looked at, so it can still push the answer to this
        // showing.
        if (onShow)
            onShow();
        // Unscripted showings get Ok for the OkExclamation style and Cancel for any other.
        if (answers.empty())
            return style == msgbox::OkExclamation ? msgbox::Ok : msgbox::Cancel;
        const int answer = answers.front();
        answers.pop_front();
        return msgbox::Answer(answer);
    }
    QStringList messages() const
    {
        QStringList list;
        for (const auto &m : shown)
            list << m.message;
        return list;
    }

    // Answer codes, one a showing; 0 for a box closed by other means.
    std::deque<int> answers;
    std::vector<ShownMessage> shown;
    std::function<void()> onShow;
};

struct ShownDialog {
    int action;
    CommonDialogProperties properties;
};

// Each showing is answered by the next scripted reply; a reply changes the
// properties and tells whether the user accepted. No reply left: cancel.
class FakeDialogs : public CommonDialogBackend {
public:
    using Reply = std::function<bool(CommonDialogProperties &)>;

    bool show(int action, CommonDialogProperties &properties) override
    {
        // Copied before the reply runs, so the record keeps the properties as the caller passed
        // them.
        shown.push_back({action, properties});
        if (replies.empty())
            return false;
        // The reply leaves the queue before it is called, so one that shows another dialog gets
        // the next reply and is not destroyed while it runs.
        Reply reply = std::move(replies.front());
        replies.pop_front();
        return reply(properties);
    }

    static Reply accept()
    {
        return [](CommonDialogProperties &) { return true; };
    }
    static Reply cancel()
    {
        return [](CommonDialogProperties &) { return false; };
    }
    static Reply chooseFile(const QString &path)
    {
        // The path is captured by value, since the reply runs after chooseFile has returned. Only
        // FileName changes.
        return [path](CommonDialogProperties &p) {
            p.FileName = path;
            return true;
        };
    }

    std::deque<Reply> replies;
    std::vector<ShownDialog> shown;
};

class FakeProcess : public Process {
public:
    QString commandLine() const override { return commandLineText; }
    // An unset name gives a null string; hasEnvironment tells it from a variable set to an empty
    // text.
    QString environment(const QString &name) const override { return env.value(name); }
    bool hasEnvironment(const QString &name) const override { return env.contains(name); }
    QString currentDirectory() const override { return cwd; }
    void doEvents() override
    {
        ++doEventsCount;
        if (onDoEvents)
            onDoEvents();
    }

    QString commandLineText;
    QMap<QString, QString> env;
    QString cwd = QStringLiteral("/home/user");
    int doEventsCount = 0;
    std::function<void()> onDoEvents;
};

class FakePanel : public MovableControl {
public:
    void setVisible(bool v) override { visible = v; }
    bool isVisible() const override { return visible; }
    void bringToFront() override { ++frontCount; }
    void beginDrag() override { ++dragCount; }
    void move(double l, double t) override
    {
        leftTwips = l;
        topTwips = t;
    }
    double left() const override { return leftTwips; }
    double top() const override { return topTwips; }

    bool visible = false;
    int frontCount = 0;
    int dragCount = 0;
    double leftTwips = 810;
    double topTwips = 1140;
};

class FakeWindow : public MainWindowView {
public:
    FakeWindow()
    {
        // Seeds the map directly instead of through setMenuEnabled, so menuLog starts empty and
        // holds just the calls made later. Entries without an item are skipped, as they have
        // nothing to key on.
        for (const MenuEntry &entry : menuEntries)
            if (entry.item)
                enabled[*entry.item] = entry.enabledAtStart;
    }

    static std::vector<MenuItem> allItems()
    {
        std::vector<MenuItem> items;
        for (const MenuEntry &entry : menuEntries)
            if (entry.item)
                items.push_back(*entry.item);
        return items;
    }

    void setCaption(const QString &c) override { captionText = c; }
    QString caption() const { return captionText; }
    void setMenuEnabled(MenuItem item, bool e) override
    {
        enabled[item] = e;
        // Logged even when the state does not change.
        menuLog.push_back({item, e});
    }
    bool isMenuEnabled(MenuItem item) const { return enabled.value(item); }
    double width() const override { return widthTwips; }
    double height() const override { return heightTwips; }
    void unload() override
    {
        ++unloadCount;
        if (onUnload)
            onUnload();
    }
    void showAboutBox() override { ++aboutCount; }
    void showSearchDialog(SearchDialogHandlers &) override
    {
        // The handlers are not handed to the hook; without a hook the call returns at once and
        // leaves no record.
        if (onSearchDialog)
            onSearchDialog();
    }
    void showReplaceDialog(ReplaceDialogHandlers &) override
    {
        if (onReplaceDialog)
            onReplaceDialog();
    }
    MovableControl &confirmPanel() override { return panel; }

    QString captionText = AppTitle;
    QMap<MenuItem, bool> enabled;
    std::vector<std::pair<MenuItem, bool>> menuLog;
    double widthTwips = 7455;
    double heightTwips = 4830;
    int unloadCount = 0;
    int aboutCount = 0;
    std::function<void()> onUnload;
    std::function<void()> onSearchDialog;
    std::function<void()> onReplaceDialog;
    FakePanel panel;
};

// A double of every service, wired with the text area and window a test
// gives, less the services it takes real (`overrides`).
struct FakeServices {
    FakeClipboard clipboard;
    FakeScreen screen;
    FakeMessageBox messages;
    FakeDialogs dialogs;
    FakeProcess process;
    FakeFileSystem fileSystem;
    FakePrinter printer;
    FakeJournalDisk journalDisk;
    // Members are initialised in the order they are declared, so journalDisk must stay above the
    // storage built on it.
    FakeJournalStorage journalStorage{journalDisk};
    FakeEventQueue events;

    Platform platformWith(TextControl &text, MainWindowView &window, const PlatformOverrides &overrides = {})
    {
        // The list is matched by position, so its order must follow that of Platform.
        return withOverrides(
            {text, clipboard, screen, messages, dialogs, process, window, fileSystem, printer, journalStorage, events},
            overrides);
    }
};

} // namespace vell
