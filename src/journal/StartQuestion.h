#pragma once

#include "journal/RecoveredJournal.h"
#include "platform/PlatformError.h"

#include <QString>

#include <optional>

namespace vell {
class JournalStorage;
class MessageBox;
class Screen;
class TextControl;
class WorkProgress;
} // namespace vell

namespace vell::journal {

// At the start, before the command-line file is opened: offers the text of
// the journal that an editor no longer running changed last.
class StartQuestion {
public:
    static const QString Message;
    // Told, once for each, of a journal whose text cannot be given back;
    // %1: the document's name.
    static const QString FileChanged;
    static const QString FileGone;
    static const QString Untrusted;

    // The hourglass shows on `screen`, if given, while journals are read and
    // while the text is rebuilt; a long rebuild shows on `progress`, if
    // given, and stopped there keeps the journal as Annuler does.
    StartQuestion(JournalStorage &storage, MessageBox &messageBox, Screen *screen = nullptr,
                  WorkProgress *progress = nullptr)
        : storage_(storage), messageBox_(messageBox), screen_(screen), progress_(progress)
    {
    }

    enum class Answer {
        NothingFound,
        Recovered, // Oui: the text is back; the journal goes on in `recovered`
        Deleted,   // Non
        Kept,      // Annuler, or a text that could not be rebuilt
    };
    struct Outcome {
        Answer answer = Answer::NothingFound;
        // Recovered: the caller sets the document's path from it, then
        // hands it to Journal::adopt().
        std::optional<RecoveredJournal> recovered;
        // Kept after Oui: what stopped the text from coming back.
        std::optional<PlatformError> failure;
    };

    // Journals that cannot be read are set aside on the way, and ones that
    // hold no change are deleted. On Oui the text is rebuilt into `text`.
    Outcome ask(TextControl &text);

private:
    void pointer(int shape);

    JournalStorage &storage_;
    MessageBox &messageBox_;
    Screen *screen_;
    WorkProgress *progress_;
};

} // namespace vell::journal
