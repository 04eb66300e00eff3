#pragma once

namespace vell {

class Clipboard;
class CommonDialogBackend;
class EventQueue;
class FileSystem;
class JournalStorage;
class MainWindowView;
class MessageBox;
class Printer;
class Process;
class Screen;
class TextControl;
class WorkProgress;

// Everything the editor reaches outside itself. A Platform cannot be built
// without every service, so no handler looks for a missing one.
struct Platform {
    TextControl &text;
    Clipboard &clipboard;
    Screen &screen;
    MessageBox &messageBox;
    CommonDialogBackend &dialogs;
    Process &process;
    MainWindowView &window;
    FileSystem &fileSystem;
    Printer &printer;
    JournalStorage &journalStorage;
    EventQueue &events;
    // Shown over the main window: usual like the window.
    WorkProgress &progress;
};

// Services that take the place of the usual ones: a scripted dialog, a
// timed file system. The text area, the window, the event queue and the
// progress window are always the usual.
struct PlatformOverrides {
    Clipboard *clipboard = nullptr;
    Screen *screen = nullptr;
    MessageBox *messageBox = nullptr;
    CommonDialogBackend *dialogs = nullptr;
    Process *process = nullptr;
    FileSystem *fileSystem = nullptr;
    Printer *printer = nullptr;
    JournalStorage *journalStorage = nullptr;
};

template <typename Service> Service &replacedOr(Service *replacement, Service &usual)
{
    return replacement ? *replacement : usual;
}

// `usual` with each service that `overrides` names in its place.
inline Platform withOverrides(const Platform &usual, const PlatformOverrides &overrides)
{
    return {
        usual.text,
        replacedOr(overrides.clipboard, usual.clipboard),
        replacedOr(overrides.screen, usual.screen),
        replacedOr(overrides.messageBox, usual.messageBox),
        replacedOr(overrides.dialogs, usual.dialogs),
        replacedOr(overrides.process, usual.process),
        usual.window,
        replacedOr(overrides.fileSystem, usual.fileSystem),
        replacedOr(overrides.printer, usual.printer),
        replacedOr(overrides.journalStorage, usual.journalStorage),
        usual.events,
        usual.progress,
    };
}

} // namespace vell
