/*
 * Carries out queued steps, each making a document's room or adding one block of bytes, on a
 * detached thread that shares one block of state with its caller. The caller pushes steps at the
 * back under the mutex and the thread takes them from the front, so they are done in the order
 * queued. A failed step sets a flag that stays set: later steps are taken but skipped, and the
 * caller meets the failure as std::bad_alloc from add or settle.
 */
#include "textarea/qt/FillThread.h"

#include "textarea/qt/ScintillaLoader.h"

#include <Qsci/qsciscintillabase.h>

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vell {

namespace {
using Sci = QsciScintillaBase;
constexpr auto WaitStep = std::chrono::milliseconds(5);
} // namespace

struct FillThread::Shared {
    // With the four places reserved, the push_back in run, which stands outside its try, never has
    // to allocate on the thread.
    Shared() { spare.reserve(4); }

    // Either `editor` is set, with `room`, or `loader`, with `bytes`; run tells the two kinds
    // apart by `editor`.
    struct Step {
        QsciScintillaBase *editor = nullptr; // making room
        std::int64_t room = 0;
        ILoader *loader = nullptr; // adding bytes
        QByteArray bytes;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // `ending` alone lets the queue run empty first; `abandoned` leaves the steps still
            // queued undone.
            changed.wait(lock, [&] { return !steps.empty() || ending; });
            if (steps.empty() || abandoned)
                break;
            Step step = std::move(steps.front());
            steps.pop_front();
            running = true;
            lock.unlock();
            bool ok = true;
            if (!failed) {
                // Scintilla throws when it cannot have the room.
                try {
                    if (step.editor)
                        step.editor->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(step.room));
                    else
                        ok = step.loader->AddData(step.bytes.constData(), step.bytes.size()) == Sci::SC_STATUS_OK;
                } catch (...) {
                    ok = false;
                }
            }
            lock.lock();
            running = false;
            failed = failed || !ok;
            // Taken off for a failed or skipped step too, or add could wait for room that never
            // comes.
            inFlight -= step.bytes.size();
            step.bytes.resize(0); // its room kept for the next copy
            if (spare.size() < 4 && step.bytes.capacity() > 0)
                spare.push_back(std::move(step.bytes));
            changed.notify_all();
        }
        // Moved out under the lock but run without it, so that idle is not held up however long it
        // takes.
        std::function<void()> last = std::move(dispose);
        lock.unlock();
        if (last)
            last();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Step> steps;
    std::vector<QByteArray> spare;
    std::int64_t inFlight = 0;
    bool running = false;
    bool failed = false;
    bool ending = false;
    bool abandoned = false;
    std::function<void()> dispose;
};

FillThread::FillThread(Waiting waiting) : shared_(std::make_shared<Shared>()), waiting_(std::move(waiting))
{
    // Its own hold on the shared part: an abandoned thread outlives this.
    std::thread([shared = shared_] { shared->run(); }).detach();
}

FillThread::~FillThread()
{
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->ending = true;
    }
    shared_->changed.notify_all();
}

void FillThread::allocate(QsciScintillaBase *editor, std::int64_t bytes)
{
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->steps.push_back({editor, bytes, nullptr, {}});
    }
    shared_->changed.notify_all();
}

void FillThread::add(ILoader *loader, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    Shared &s = *shared_;
    // A piece larger than the limit still goes in, alone, once nothing is in flight. With 6 MiB on
    // the way a piece of 3 MiB waits, as 9 is more than 8; one of 2 MiB does not.
    wait([&] { return s.failed || s.inFlight == 0 || s.inFlight + bytes.size() <= InFlightBytes; });
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.failed)
        throw std::bad_alloc();
    QByteArray copy;
    if (!s.spare.empty()) {
        copy = std::move(s.spare.back());
        s.spare.pop_back();
    }
    s.inFlight += bytes.size();
    lock.unlock();
    // Copied outside the lock: the thread goes on meanwhile.
    copy.resize(bytes.size());
    std::memcpy(copy.data(), bytes.data(), std::size_t(bytes.size()));
    lock.lock();
    s.steps.push_back({nullptr, 0, loader, std::move(copy)});
    lock.unlock();
    s.changed.notify_all();
}

void FillThread::settle()
{
    Shared &s = *shared_;
    // The thread takes a step off the queue before doing it, so an empty queue alone does not mean
    // the work is done.
    wait([&] { return s.steps.empty() && !s.running; });
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.failed)
        throw std::bad_alloc();
}

bool FillThread::idle() const
{
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->steps.empty() && !shared_->running;
}

void FillThread::abandon(std::function<void()> dispose)
{
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->abandoned = true;
        // Needed as well: it wakes a thread that sleeps on an empty queue, which then runs
        // `dispose` at once.
        shared_->ending = true;
        shared_->dispose = std::move(dispose);
    }
    shared_->changed.notify_all();
}

// `done` is read under the lock.
void FillThread::wait(const std::function<bool()> &done)
{
    std::unique_lock<std::mutex> lock(shared_->mutex);
    while (!done()) {
        if (shared_->changed.wait_for(lock, WaitStep, done))
            break;
        if (waiting_) {
            // Unlocked so that the thread can go on meanwhile, and so that the function called may
            // itself ask idle, which takes the same mutex.
            lock.unlock();
            waiting_();
            lock.lock();
        }
    }
}

} // namespace vell
