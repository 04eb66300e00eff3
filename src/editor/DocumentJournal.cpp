/*
 * Keeps a journal in step with the document, so that unsaved text can come back at a later start.
 * offerRecovery runs first and leaves the journal either adopted from the recovered text or begun
 * on an unnamed document; edits, opens and saves then feed it. Failures travel the other way: the
 * journal's wake posts attend to the event queue, attend stores what went wrong in untold_, and
 * tellFailure shows it before a later command. The document's name, character set and mark come
 * from the shared EditorState.
 */
#include "editor/DocumentJournal.h"

#include "journal/StartQuestion.h"
#include "platform/EventQueue.h"
#include "platform/JournalStorage.h"
#include "platform/MainWindowView.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "shared/DocumentCommands.h"
#include "shared/EditorState.h"
#include "shared/Title.h"

namespace vell {

// Only the first half of the message: tellFailure adds a space and the failure's description after
// the colon.
const QString DocumentJournal::CannotProtect = QStringLiteral("Le texte non enregistré ne peut pas être protégé :");

DocumentJournal::DocumentJournal(TextControl &text, JournalStorage &storage, EventQueue &events, MessageBox &messageBox,
                                 Screen &screen, MainWindowView &window, Process &process, EditorState &state,
                                 WorkProgress &progress)
    : text_(text), storage_(storage), events_(events), messageBox_(messageBox), screen_(screen), progress_(progress),
      window_(window), process_(process), state_(state), alive_(std::make_shared<DocumentJournal *>(this)),
      journal_(storage, [this, alive = std::weak_ptr<DocumentJournal *>(alive_)] {
          // The posted work captures the weak pointer and not this, so work still queued after the
          // destructor finds the lock empty and touches nothing.
          events_.post([alive] {
              if (const std::shared_ptr<DocumentJournal *> owner = alive.lock())
                  (*owner)->attend();
          });
      })
{
}

// The journal goes first (a member), its threads joined; work it posted
// then finds nobody.
DocumentJournal::~DocumentJournal() = default;

bool DocumentJournal::offerRecovery()
{
    journal::StartQuestion question(storage_, messageBox_, &screen_, &progress_);
    journal::StartQuestion::Outcome outcome = question.ask(text_);
    if (outcome.answer == journal::StartQuestion::Answer::Recovered) {
        // The text came back through a load, whose change named an unnamed
        // document as typing does.
        const QString path = outcome.recovered->path();
        // Three cases: a path in the journal wins; without one, a name the load has already set
        // stays; if there is still none, the default name is used.
        if (!path.isEmpty())
            state_.CurrentPath = path;
        else if (state_.CurrentPath.isEmpty())
            state_.CurrentPath = QStringLiteral("texte.txt");
        state_.characterSet = outcome.recovered->characterSet();
        state_.byteOrderMark = outcome.recovered->byteOrderMark();
        window_.setCaption(titleFor(state_.CurrentPath));
        for (MenuItem m : DocumentCommands)
            window_.setMenuEnabled(m, true);
        // The recovered text is in no file yet, so it counts as unsaved whatever the load left in
        // Modified.
        state_.Modified = 1;
        const journal::Header &header = outcome.recovered->contents().header;
        // The fingerprint is copied before adopt moves the recovered journal away, since header
        // refers into it. A journal that began from text alone, or has no path, leaves
        // recoveredFrom_ empty.
        if (header.start == journal::StartKind::FileBytes && !path.isEmpty())
            recoveredFrom_ = header.origin;
        journal_.adopt(std::move(*outcome.recovered));
        return true;
    }
    // A failure is told but does not stop the start: the journal still begins on the unnamed
    // document.
    if (outcome.failure)
        messageBox_.show(outcome.failure->description(), msgbox::OkExclamation, errorTitle(outcome.failure->number()));
    journal_.begin(journal::Origin::unnamed());
    return false;
}

void DocumentJournal::edited(std::int64_t position, std::int64_t removed, QByteArrayView inserted) noexcept
{
    try {
        journal_.recordUtf8(position, removed, inserted, &text_);
    } catch (const std::exception &) {
        // Short of memory for the change's copy: the journal, which would
        // now rebuild another text, starts again from a copy of the text as
        // it stands, taken off this notification.
        try {
            journal_.begin(textOnly(absolute(state_.CurrentPath), state_.characterSet, state_.byteOrderMark));
            // This function is noexcept, so an exception leaving it would end the program; a
            // second failure is therefore dropped here.
            journal_.start();
        } catch (const std::exception &) {
        }
    }
}

void DocumentJournal::ending()
{
    // Modified alone does not decide: if the journal is no longer running, it takes the clean end
    // even with Modified still at 1.
    if (state_.Modified == 1 && journal_.running())
        journal_.endKeepingText(text_);
    else
        journal_.endClean();
}

void DocumentJournal::endingWithoutQuestion()
{
    // Nobody to tell of a failure: the journal keeps what reached the disk.
    journal_.endKeepingText(text_);
}

QString DocumentJournal::absolute(const QString &path) const
{
    // An empty path stays empty, which keeps an unnamed document unnamed, and a path that is
    // already absolute is returned without any tidying.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    // In "/srv", "./notes//a.txt" becomes "/srv/./notes//a.txt", then "/srv/notes//a.txt", then
    // "/srv/notes/a.txt".
    QString whole = process_.currentDirectory() + QLatin1Char('/') + path;
    // "." and doubled slashes only: ".." after a link is not the folder
    // above in the name's own terms.
    while (whole.contains(QLatin1String("/./")))
        whole.replace(QLatin1String("/./"), QLatin1String("/"));
    // Repeated because one replace does not look again at its own result: "////" gives "//" first
    // and "/" on the next turn.
    while (whole.contains(QLatin1String("//")))
        whole.replace(QLatin1String("//"), QLatin1String("/"));
    return whole;
}

journal::Origin DocumentJournal::textOnly(const QString &path, CharacterSet set, bool byteOrderMark)
{
    journal::Origin origin = journal::Origin::textOnly(path, set);
    origin.byteOrderMark = byteOrderMark;
    return origin;
}

journal::Origin DocumentJournal::fileOrigin(const QString &path, const files::Fingerprint &bytes, CharacterSet set,
                                            bool byteOrderMark)
{
    journal::Origin origin = journal::Origin::file(path, bytes, set);
    origin.byteOrderMark = byteOrderMark;
    return origin;
}

void DocumentJournal::textOpened(const QString &path, const files::Fingerprint &bytes, CharacterSet set,
                                 bool byteOrderMark)
{
    journal_.begin(fileOrigin(absolute(path), bytes, set, byteOrderMark));
}

void DocumentJournal::textSaved(const QString &path, const files::Fingerprint &bytes, CharacterSet set,
                                bool byteOrderMark, bool holdsText)
{
    const QString name = absolute(path);
    // A file with "?" in place of characters cannot stand for the text, so its fingerprint is left
    // out and the journal gets only the name, set and mark.
    journal_.saved(holdsText ? fileOrigin(name, bytes, set, byteOrderMark) : textOnly(name, set, byteOrderMark));
}

void DocumentJournal::attend()
{
    try {
        // A newer failure replaces an older one not yet told; an attend without failure leaves the
        // older one waiting.
        if (std::optional<PlatformError> failure = journal_.attend(text_))
            untold_ = std::move(failure);
    } catch (const std::exception &) {
        // Posted work has nobody to tell; the next failure is told.
    }
}

void DocumentJournal::tellFailure()
{
    if (!untold_)
        return;
    // untold_ is emptied before the box is shown, so a failure stored while the box is up is kept
    // for the next command.
    const PlatformError failure = *std::exchange(untold_, std::nullopt);
    messageBox_.show(CannotProtect + QLatin1Char(' ') + failure.description(), msgbox::OkExclamation,
                     errorTitle(failure.number()));
}

} // namespace vell
