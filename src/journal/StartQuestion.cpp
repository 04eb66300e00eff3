/*
 * Goes through the journals left behind at start, disposes of each by its verdict until one can be
 * offered, then asks the user about that one. A yes rebuilds its text into the control and passes
 * the journal to the caller in the outcome; a no removes it; other answers, a stopped rebuild and
 * a failed one leave it for later. The screen and the progress display are optional, and the
 * pointer returns to default before each message box and each return that follows the search.
 */
#include "journal/StartQuestion.h"

#include "codecs/FileNames.h"
#include "platform/JournalStorage.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/WorkProgress.h"

#include <optional>

namespace vell::journal {

const QString StartQuestion::Message = QStringLiteral("Un texte non enregistré a été retrouvé. Le récupérer ?");
const QString StartQuestion::FileChanged =
    QStringLiteral("Un texte non enregistré a été retrouvé, mais le fichier « %1 » a changé depuis : le texte ne "
                   "peut pas être récupéré. Son journal est gardé à part.");
const QString StartQuestion::FileGone =
    QStringLiteral("Un texte non enregistré a été retrouvé, mais le fichier « %1 » n'existe plus : le texte ne peut "
                   "pas être récupéré. Son journal est gardé à part.");
const QString StartQuestion::Untrusted = QStringLiteral(
    "Un texte non enregistré a été retrouvé, mais il n'est pas fiable : il n'est pas proposé. Son journal est gardé à "
    "part.");

void StartQuestion::pointer(int shape)
{
    if (screen_)
        screen_->setMousePointer(shape);
}

StartQuestion::Outcome StartQuestion::ask(TextControl &text)
{
    Outcome outcome;
    // Held until the end of the question, so that no other start offers
    // them meanwhile; the ones not offered wait for a later start.
    std::vector<std::unique_ptr<JournalFile>> abandoned = storage_.takeAbandoned();
    if (abandoned.empty())
        return outcome;
    // From here each way out must put the default pointer back, since nothing restores it on its
    // own.
    pointer(pointer::Hourglass);
    std::optional<RecoveredJournal> offered;
    for (std::unique_ptr<JournalFile> &file : abandoned) {
        RecoveredJournal r = RecoveredJournal::examine(std::move(file), storage_);
        // A failed removal or setting aside concerns one journal only, so it is caught inside the
        // loop and the next one is still examined.
        try {
            switch (r.verdict()) {
            case RecoveredJournal::Verdict::Offer: offered.emplace(std::move(r)); break;
            case RecoveredJournal::Verdict::NothingToGive: r.file().remove(); break;
            case RecoveredJournal::Verdict::CannotBeGiven: r.file().setAside(); break;
            case RecoveredJournal::Verdict::NotOurs: break;
            case RecoveredJournal::Verdict::FileChanged:
            case RecoveredJournal::Verdict::FileGone:
            case RecoveredJournal::Verdict::Untrusted: {
                // Set aside before the user is told: if this throws, the message claiming the
                // journal is kept apart is not shown.
                r.file().setAside();
                const QString told = r.verdict() == RecoveredJournal::Verdict::Untrusted ? Untrusted
                                     : r.verdict() == RecoveredJournal::Verdict::FileGone
                                         ? FileGone.arg(displayFileName(r.path()))
                                         : FileChanged.arg(displayFileName(r.path()));
                pointer(pointer::Default);
                messageBox_.show(told, msgbox::OkExclamation, QStringLiteral("Vell Editor"));
                pointer(pointer::Hourglass);
                break;
            }
            }
        } catch (const PlatformError &) {
            // Left where it is; a later start looks again.
        }
        // The first offer ends the search, so the order of `abandoned` decides which text is
        // proposed; those after it are not examined.
        if (offered)
            break;
    }
    pointer(pointer::Default);
    // Still NothingFound, even if messages about unusable journals were shown above.
    if (!offered)
        return outcome;

    const int answer = messageBox_.show(Message, msgbox::YesNoCancelQuestion, QStringLiteral("Vell Editor"));
    if (answer == msgbox::No) {
        try {
            // A failure here is swallowed, so Deleted reports the user's choice, not that the file
            // is gone.
            offered->file().remove();
        } catch (const PlatformError &) {
        }
        outcome.answer = Answer::Deleted;
        return outcome;
    }
    if (answer != msgbox::Yes) {
        outcome.answer = Answer::Kept;
        return outcome;
    }
    pointer(pointer::Hourglass);
    try {
        // Declared inside the try so that it is destroyed, on success or on a throw, before the
        // pointer is reset.
        std::optional<ProgressWhile> shown;
        if (progress_)
            shown.emplace(*progress_, progresstext::Recovering);
        offered->rebuild(text, shown ? shown->tick() : ProgressTick());
    } catch (const WorkCancelled &) {
        // Kept for the next start, and nothing said.
        pointer(pointer::Default);
        outcome.answer = Answer::Kept;
        return outcome;
    } catch (const PlatformError &e) {
        pointer(pointer::Default);
        outcome.answer = Answer::Kept;
        // Only this path sets `failure`, which lets the caller tell an error from a cancel, as
        // both answer Kept.
        outcome.failure = e;
        return outcome;
    }
    pointer(pointer::Default);
    outcome.answer = Answer::Recovered;
    // Moved out only after the rebuild, which works on `offered` itself.
    outcome.recovered.emplace(std::move(*offered));
    return outcome;
}

} // namespace vell::journal
