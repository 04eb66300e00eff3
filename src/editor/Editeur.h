#pragma once

#include "editor/EditorState.h"
#include "platform/CommonDialog.h"
#include "platform/TextControl.h"
#include "platform/Windows.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace vell {

class Clipboard;
class FileSystem;
class MessageBox;
class PlatformError;
class Printer;
class Process;
class Screen;

// Everything the editor reaches outside itself.
struct Platform {
    TextControl *text = nullptr;
    Clipboard *clipboard = nullptr;
    Screen *screen = nullptr;
    MessageBox *messageBox = nullptr;
    CommonDialogBackend *dialogs = nullptr;
    Process *process = nullptr;
    MainWindowView *window = nullptr;
    FileSystem *fileSystem = nullptr;
    Printer *printer = nullptr;
};

inline const QString AppTitle = QStringLiteral("Vell Editor");

// The main window's behaviour: its handlers and the shared procedures it
// carries. Each subsystem defines its own handlers in its own folder.
class Editeur : public TextControlEvents {
public:
    explicit Editeur(const Platform &platform);

    EditorState state;
    // Serve only the replace engine.
    QString EndMessage;
    float DragX = 0;
    float DragY = 0;

    CommonDialog Dial;

    // The seven items enabled and disabled together, in this order.
    static constexpr std::array<MenuItem, 7> DocumentCommands = {
        MenuItem::M12, MenuItem::M14, MenuItem::M21, MenuItem::M22, MenuItem::M24, MenuItem::M25, MenuItem::M26,
    };
    static bool initiallyEnabled(MenuItem item);

    // Window events.
    void Form_Load();
    void Form_Resize();
    // A close by the close box, the system menu or the desktop; true keeps
    // the window open.
    bool Form_QueryUnload();
    void Form_Unload();
    bool unloaded() const { return unloaded_; }

    // Where the user's actions enter the behaviour: a menu click, a panel
    // button, a window or control event. A shortage of memory or of threads
    // in the handler is told as error 7 and leaves the state as it was
    // before it; the program goes on. False when the handler did not finish.
    bool guarded(const std::function<void()> &handler);

    // A menu item's Click, guarded.
    void click(MenuItem item);

    // Texte1's events.
    void textChange() override;
    void textKeyPress(char16_t &code) override;
    void textDragDrop(int draggedControl, double xTwips, double yTwips) override;
    void textShortOfMemory() override;

    void ResetDocument();
    void enableDocumentCommands(bool enabled);
    static QString titleFor(const QString &path);

    // Document commands.
    void M10_Click();
    void M13_Click();
    // Files.
    void M11_Click();
    void M12_Click();
    void OpenCommandLineFile(const QString &commandLine);
    // Settings.
    void LoadSettings();
    void SaveSettings();
    void Epluche(QString &result);
    // Clipboard.
    void M21_Click();
    void M22_Click();
    void M23_Click();
    // Search and replace.
    void M24_Click();
    void M25_Click();
    void M26_Click();
    void ReplaceLoop();
    void Cde_Oui_Click();
    void Cde_Non_Click();
    void Cde_Annul_Click();
    void Image1_MouseDown(double xTwips, double yTwips);
    void SSPanel2_MouseDown(double xTwips, double yTwips);
    // Appearance and printing.
    void M31_Click();
    void m32_Click();
    void M14_Click();
    void M15_Click();
    // About box.
    void M41_Click();

    TextControl &Texte1() { return *platform_.text; }
    const Platform &platform() const { return platform_; }

private:
    // Files and the document commands.
    // Asks "Enregistrer maintenant ?" for a modified document and saves on
    // Yes; true when the caller may go on and drop the text.
    void dispatch(MenuItem item);
    void tellShortage();
    bool offerToSave();
    void openedAs(const QString &path);
    bool confirmUnmappable();
    void showFileError(const PlatformError &e);
    FileSystem &fileSystem() const;

    Platform platform_;
    bool unloaded_ = false;
};

} // namespace vell
