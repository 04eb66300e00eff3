#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace vell {

// Raised from inside a long piece of work once the user stopped it. Not an
// error: whoever catches it leaves everything as it was before the command
// and tells nothing.
struct WorkCancelled {};

// Long work over the whole text (a load, a save, a search, a print) tells
// here how far it has come; the user sees it once the work has run for
// about half a second, and may stop it. From the event thread only, one
// piece of work at a time.
class WorkProgress {
public:
    virtual ~WorkProgress() = default;
    // Work begins: `what` in the user's words.
    virtual void begin(const QString &what) = 0;
    // `done` units of `total` are done (the work tells both: only it knows
    // how much there is). False once the user asked to stop. Cheap: it may
    // be called every few hundred kilobytes.
    virtual bool advance(std::int64_t done, std::int64_t total) = 0;
    // The work is over, however it ended.
    virtual void end() = 0;
};

// Told the units done so far, of how many; throws WorkCancelled once the
// user stopped the work. Empty where nobody watches.
using ProgressTick = std::function<void(std::int64_t done, std::int64_t total)>;

// Tells `tick`, if any.
inline void tell(const ProgressTick &tick, std::int64_t done, std::int64_t total)
{
    if (tick)
        tick(done, total);
}

// A call that tells `tick` again how far the work stands, `done` read at
// each call (for work that waits on its own threads between its steps);
// none where nobody watches.
inline std::function<void()> tellingAgain(const ProgressTick &tick, const std::int64_t &done, std::int64_t total)
{
    if (!tick)
        return {};
    return [&tick, &done, total] { tick(done, total); };
}

// The work shown for as long as this lives, however it ends.
class ProgressWhile {
public:
    ProgressWhile(WorkProgress &progress, const QString &what) : progress_(progress) { progress_.begin(what); }
    ~ProgressWhile() { progress_.end(); }
    ProgressWhile(const ProgressWhile &) = delete;
    ProgressWhile &operator=(const ProgressWhile &) = delete;

    // Throws WorkCancelled once the user stopped the work.
    void advance(std::int64_t done, std::int64_t total)
    {
        if (!progress_.advance(done, total))
            throw WorkCancelled();
    }
    // advance() as a ProgressTick, for as long as this lives.
    ProgressTick tick()
    {
        return [this](std::int64_t done, std::int64_t total) { advance(done, total); };
    }

private:
    WorkProgress &progress_;
};

// The words the progress window shows.
namespace progresstext {
// The file's own name, without its folders.
inline QString opening(const QString &path)
{
    return QStringLiteral("Ouverture de « ") + path.section(QLatin1Char('/'), -1) + QStringLiteral(" »...");
}
inline const QString Saving = QStringLiteral("Enregistrement...");
inline const QString Searching = QStringLiteral("Recherche...");
inline const QString Replacing = QStringLiteral("Remplacement...");
inline const QString Printing = QStringLiteral("Impression...");
inline const QString Recovering = QStringLiteral("Récupération du texte...");
} // namespace progresstext

} // namespace vell
