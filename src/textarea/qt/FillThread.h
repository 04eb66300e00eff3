#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <memory>

class QsciScintillaBase;
class ILoader;

namespace vell {

// The slow steps of filling a document that no view shows, on a thread of
// their own and in order: making its room (Scintilla zero-fills it, half a
// second a gigabyte) and adding bytes (its line index grows by copies, up
// to a second each on gigabytes of short lines). The event thread queues
// them and goes on; whenever it must wait for them, it calls `waiting`
// every few milliseconds, so that the windows keep answering, and a throw
// from there stops the wait.
//
// Only the queued steps touch the document and its editor until settle()
// returns: the editor is hidden and takes no events meanwhile.
class FillThread {
public:
    using Waiting = std::function<void()>;

    // Throws std::system_error when no thread can be had.
    explicit FillThread(Waiting waiting);
    // Settled or abandoned first.
    ~FillThread();
    FillThread(const FillThread &) = delete;
    FillThread &operator=(const FillThread &) = delete;

    // Room for `bytes` in the document `editor` shows.
    void allocate(QsciScintillaBase *editor, std::int64_t bytes);
    // A copy of `bytes`, added through `loader`. Waits while much is on
    // its way already. Throws std::bad_alloc once an earlier add failed.
    void add(ILoader *loader, QByteArrayView bytes);
    // Waits until every step is done. Throws std::bad_alloc when one failed.
    void settle();
    bool idle() const;
    // Nothing more is done but the step under way, after which `dispose`
    // runs, on the thread: the caller need not wait to be answered.
    void abandon(std::function<void()> dispose);

    // Bytes that may be on their way at once.
    static constexpr std::int64_t InFlightBytes = std::int64_t(8) << 20;

private:
    struct Shared;
    void wait(const std::function<bool()> &done);

    std::shared_ptr<Shared> shared_;
    Waiting waiting_;
};

} // namespace vell
