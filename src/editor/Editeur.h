#pragma once

#include "appearance/FontColourCommands.h"
#include "appearance/PrintCommands.h"
#include "editor/ClipboardCommands.h"
#include "editor/DocumentJournal.h"
#include "files/FileCommands.h"
#include "platform/CommonDialog.h"
#include "platform/MainWindowEvents.h"
#include "platform/MainWindowView.h"
#include "platform/Platform.h"
#include "platform/TextControl.h"
#include "search/FindCommands.h"
#include "search/ReplaceEngine.h"
#include "settings/ColourSplitter.h"
#include "settings/Settings.h"
#include "shared/DocumentCommands.h"
#include "shared/EditorState.h"
#include "shared/Title.h"

#include <QString>

#include <functional>

namespace vell {

// The main window as its controls' events reach it: each handler keeps its
// name and hands the work to the feature that does it. The window's own
// commands (new, quit, the close question, the about box) and its own
// events are here.
class PlatformError;

class Editeur : public TextControlEvents, public MainWindowEvents {
public:
    explicit Editeur(const Platform &platform);

    // What tests look at and arrange.
    EditorState &state() { return state_; }
    MainWindowFields &fields() { return fields_; }
    CommonDialog &commonDialog() { return Dial; }
    journal::Journal &journal() { return journal_.journal(); }

    // Window events.
    void Form_Load();
    void Form_Resize();
    // A close by the close box, the system menu or the desktop; true keeps
    // the window open.
    bool Form_QueryUnload();
    void Form_Unload();
    // The system asks the program to end (SIGTERM, SIGHUP): no question,
    // since there may be nobody to answer it; the unsaved text's journal is
    // kept for the next start, and the settings written as at every end.
    void endRequested();

    // Where the user's actions enter the behaviour: a menu click, a panel
    // button, a window or control event. A shortage of memory or of threads
    // in the handler is told as error 7 and leaves the state as it was
    // before it; the program goes on. False when the handler did not finish.
    bool guarded(const std::function<void()> &handler);

    // The window's and the panel's events, each handler guarded.
    void click(MenuItem item) override;
    void resized() override;
    // Its file may have been changed by another program meanwhile. Come
    // back to from inside another handler (a dialog it showed closing), it
    // is looked at once that handler is done.
    void activated() override;
    bool closeRequested() override;
    void unloading() override;
    bool unloaded() const override { return unloaded_; }
    void panelButtonClicked(PanelButton button) override;
    void panelPressed(PanelPart part, double xTwips, double yTwips) override;
    void panelDropped(double xTwips, double yTwips) override;

    // Texte1's events.
    void textChange() override;
    void textEdited(std::int64_t position, std::int64_t removed, QByteArrayView inserted) override
    {
        journal_.edited(position, removed, inserted);
    }
    void textKeyPress(char16_t &code) override;
    void textDragDrop(int draggedControl, double xTwips, double yTwips) override
    {
        replace_.drop(draggedControl, xTwips, yTwips);
    }
    void textShortOfMemory() override;
    // Files dropped from a file manager: the first opens as Open opens it.
    void textFilesDropped(const QStringList &paths) override
    {
        guarded([&] { files_.openDropped(paths); });
    }

    void ResetDocument();
    void enableDocumentCommands(bool enabled);

    // Document commands.
    void M10_Click();
    void M13_Click();
    // Files.
    void M11_Click() { files_.open(); }
    void M12_Click() { files_.save(); }
    void OpenCommandLineFile(const QString &commandLine) { files_.openCommandLine(commandLine); }
    // Settings.
    void LoadSettings() { settings_.load(); }
    void SaveSettings() { settings_.save(); }
    void Epluche(QString &result) { settings::Epluche(result, state_); }
    // Clipboard.
    void M21_Click() { clipboard_.cut(); }
    void M22_Click() { clipboard_.copy(); }
    void M23_Click() { clipboard_.paste(); }
    // Search and replace.
    void M24_Click() { find_.find(); }
    void M25_Click() { find_.findNext(); }
    void M26_Click() { replace_.replace(); }
    void ReplaceLoop() { replace_.ReplaceLoop(); }
    void Cde_Oui_Click() { replace_.replaceAndGoOn(); }
    void Cde_Non_Click() { replace_.skipAndGoOn(); }
    void Cde_Annul_Click() { replace_.stop(); }
    void Image1_MouseDown(double xTwips, double yTwips) { replace_.beginDrag(xTwips, yTwips); }
    void SSPanel2_MouseDown(double xTwips, double yTwips) { replace_.beginDrag(xTwips, yTwips); }
    // Appearance and printing.
    void M31_Click() { fontColour_.chooseFont(); }
    void m32_Click() { fontColour_.chooseBackColour(); }
    void M14_Click() { print_.print(); }
    void M15_Click() { print_.choosePrinter(); }
    // About box.
    void M41_Click();

private:
    TextControl &Texte1() { return platform_.text; }

    void dispatch(MenuItem item);
    void tellShortage();
    void tellFailure(const PlatformError &failure);
    // The question before Quit and the close box; true when the window may
    // go.
    bool mayEnd();

    Platform platform_;
    EditorState state_;
    MainWindowFields fields_;
    CommonDialog Dial;
    ClipboardCommands clipboard_;
    DocumentJournal journal_;
    FileCommands files_;
    FindCommands find_;
    ReplaceEngine replace_;
    Settings settings_;
    FontColourCommands fontColour_;
    PrintCommands print_;
    bool unloaded_ = false;
    int handling_ = 0; // guarded handlers under way
    bool activationPending_ = false;
};

} // namespace vell
