#pragma once

#include "files/FileCommandEvents.h"
#include "journal/Journal.h"

#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>

namespace vell {

class EventQueue;
class JournalStorage;
class MainWindowView;
class MessageBox;
class Process;
class Screen;
class TextControl;
class WorkProgress;
struct EditorState;

// The journal of the document's unsaved changes, kept in step with the
// editor: offered back at the start, fed every change, started anew by
// Open, Save and New, and ended with the text.
class DocumentJournal : public FileCommandEvents {
public:
    DocumentJournal(TextControl &text, JournalStorage &storage, EventQueue &events, MessageBox &messageBox,
                    Screen &screen, MainWindowView &window, Process &process, EditorState &state,
                    WorkProgress &progress);
    ~DocumentJournal() override;
    DocumentJournal(const DocumentJournal &) = delete;
    DocumentJournal &operator=(const DocumentJournal &) = delete;

    static const QString CannotProtect;

    // At the start, before the command-line file: offers the text of an
    // editor that is no longer running. On Oui the text is back, named by
    // its path, modified, and its journal goes on: true. Otherwise the
    // journal starts on the empty unnamed document: false.
    bool offerRecovery();
    // After a text came back: the bytes of its file it began from, when it
    // began from its file.
    const std::optional<files::Fingerprint> &recoveredFrom() const { return recoveredFrom_; }

    // Each change of the text, as the text control reports it; never
    // throws.
    void edited(std::int64_t position, std::int64_t removed, QByteArrayView inserted) noexcept;

    // The text goes unsaved (New, or Quit and the close box answered No):
    // so does its journal, and changes are not kept until the next start.
    void dropped() { journal_.dropped(); }
    // New left the empty unnamed document.
    void startedEmpty() { journal_.begin(journal::Origin::unnamed()); }
    // The window unloads: the journal goes with the text, unless the text
    // is unsaved and nobody was asked, when it is synced and kept.
    void ending();
    // The program ends without a question (SIGTERM, SIGHUP): an unsaved
    // text's journal is synced and kept for the next start.
    void endingWithoutQuestion();

    // Says, once, that the unsaved text cannot be protected, if the journal
    // found so since. Called before a command: a box that came up while the
    // user types would take the keys meant for the text.
    void tellFailure();

    void textOpened(const QString &path, const files::Fingerprint &bytes, CharacterSet set,
                    bool byteOrderMark) override;
    void textSaved(const QString &path, const files::Fingerprint &bytes, CharacterSet set, bool byteOrderMark,
                   bool holdsText) override;

    // What tests look at.
    journal::Journal &journal() { return journal_; }

private:
    static journal::Origin textOnly(const QString &path, CharacterSet set, bool byteOrderMark);
    static journal::Origin fileOrigin(const QString &path, const files::Fingerprint &bytes, CharacterSet set,
                                      bool byteOrderMark);
    // On the event thread, after a wake.
    void attend();
    // The name the journal keeps: absolute, so that the text comes back to
    // this file whatever folder the next start runs in.
    QString absolute(const QString &path) const;

    TextControl &text_;
    JournalStorage &storage_;
    EventQueue &events_;
    MessageBox &messageBox_;
    Screen &screen_;
    WorkProgress &progress_;
    MainWindowView &window_;
    Process &process_;
    EditorState &state_;
    std::optional<PlatformError> untold_;
    // Work posted to the event queue runs only while this lives. Before the
    // journal, whose threads post until it is gone.
    std::shared_ptr<DocumentJournal *> alive_;
    std::optional<files::Fingerprint> recoveredFrom_;
    journal::Journal journal_;
};

} // namespace vell
