/*
 * Puts the journal's public calls in front of a JournalCore, which holds the state, the queue and
 * the threads. What is added here is the building of Origin values, the deadlines made from
 * tuning_.endWait, and the order of the steps at an end. The core is shared with its threads, so
 * it can outlive the Journal when a stuck thread is let go.
 */
#include "journal/Journal.h"

#include "journal/JournalCore.h"
#include "journal/RecoveredJournal.h"
#include "platform/JournalStorage.h"

namespace vell::journal {

Origin Origin::unnamed()
{
    return {};
}

Origin Origin::file(const QString &path, const files::Fingerprint &bytes, CharacterSet set)
{
    Origin o;
    o.path = path;
    o.characterSet = set;
    o.start = StartKind::FileBytes;
    o.fingerprint = bytes;
    return o;
}

Origin Origin::textOnly(const QString &path, CharacterSet set)
{
    Origin o;
    o.path = path;
    o.characterSet = set;
    o.start = StartKind::TextOnly;
    return o;
}

Journal::Journal(JournalStorage &storage, std::function<void()> wake, Tuning tuning, const files::ThreadStart &start)
    : core_(std::make_shared<JournalCore>(storage, std::move(wake), tuning)), tuning_(tuning)
{
    core_->startThreads(core_, start);
}

Journal::~Journal()
{
    // One deadline covers all the waits below: with the default endWait of 3000 ms the two flushes
    // and the stop share three seconds, not nine.
    const JournalCore::Clock::time_point deadline = JournalCore::Clock::now() + tuning_.endWait;
    if (core_->running()) {
        core_->flush(deadline); // lets the copy of the starting bytes end
        core_->endSession(false);
        core_->flush(deadline);
    }
    core_->stopThreads(deadline);
}

void Journal::begin(const Origin &origin)
{
    core_->begin(origin);
}

void Journal::start()
{
    core_->start();
}

void Journal::adopt(RecoveredJournal &&recovered)
{
    core_->adopt(std::move(recovered));
}

void Journal::record(std::int64_t position, std::int64_t removed, QStringView inserted, const TextControl *after)
{
    // A change the core would ignore is not worth its conversion to UTF-8.
    if (!core_->detached())
        core_->recordUtf8(position, removed, inserted.toUtf8(), after);
}

void Journal::recordUtf8(std::int64_t position, std::int64_t removed, QByteArrayView inserted, const TextControl *after)
{
    core_->recordUtf8(position, removed, inserted, after);
}

std::optional<PlatformError> Journal::attend(const TextControl &text)
{
    return core_->attend(text);
}

void Journal::saved(const Origin &asSaved)
{
    // Ends the running session and deletes its journal before the new origin is taken.
    core_->begin(asSaved);
}

void Journal::dropped()
{
    core_->endSession(true);
}

void Journal::endClean()
{
    core_->endSession(true);
    core_->flush(JournalCore::Clock::now() + tuning_.endWait);
}

std::optional<PlatformError> Journal::endKeepingText(const TextControl &text)
{
    return core_->endKeepingText(text, JournalCore::Clock::now() + tuning_.endWait);
}

bool Journal::running() const
{
    return core_->running();
}

bool Journal::Diagnostics::flush()
{
    return core_.flush();
}

Journal::Stats Journal::Diagnostics::stats() const
{
    return core_.stats();
}

std::int64_t Journal::Diagnostics::heldBytes() const
{
    return core_.heldBytes();
}

} // namespace vell::journal
