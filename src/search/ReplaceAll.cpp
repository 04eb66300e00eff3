#include "search/ReplaceAll.h"

#include "search/Matcher.h"

#include <cstring>
#include <system_error>
#include <thread>

namespace vell {

namespace {

// Builds a text through a raw pointer: QString::append's checks on every
// call showed at a million small appends.
class Appender {
public:
    explicit Appender(qsizetype expected) { text_.resize(std::max<qsizetype>(expected, 16)); }

    void add(QStringView units)
    {
        if (units.isEmpty())
            return; // an empty view may hold a null pointer: memcpy must not get one
        reserve(units.size());
        std::memcpy(data_ + used_, units.utf16(), std::size_t(units.size()) * sizeof(char16_t));
        used_ += units.size();
    }
    void add(QChar unit)
    {
        reserve(1);
        data_[used_++] = unit.unicode();
    }
    void chop(qsizetype count) { used_ -= count; }
    qsizetype size() const { return used_; }
    QString take()
    {
        text_.resize(used_);
        return std::move(text_);
    }

private:
    void reserve(qsizetype more)
    {
        if (used_ + more > text_.size() || !data_) {
            text_.resize(std::max(text_.size() * 2, used_ + more));
            data_ = reinterpret_cast<char16_t *>(text_.data());
        }
    }

    QString text_;
    char16_t *data_ = nullptr;
    qsizetype used_ = 0;
};

} // namespace

void letGoAside(QString &&text)
{
    constexpr qsizetype Large = qsizetype(32) << 20;
    QString gone = std::move(text);
    if (gone.capacity() < Large)
        return;
    try {
        std::thread([gone = std::move(gone)] {}).detach();
    } catch (const std::system_error &) {
        // No thread to be had: here, then.
    }
}

bool replaceAllWouldNotEnd(QStringView sought, QStringView replacement, CaseMode mode)
{
    if (sought.isEmpty())
        return !replacement.isEmpty();
    return Matcher(sought, mode).indexIn(replacement, 1) >= 0;
}

ReplaceAllPlan planReplaceAll(QStringView text, QStringView sought, QStringView replacement, CaseMode mode,
                              std::int64_t matchPos, const ProgressTick &tick)
{
    ReplaceAllPlan plan;
    const qsizetype n = text.size();
    // Told every few milliseconds of work at most.
    constexpr qsizetype TellEvery = qsizetype(1) << 20;
    qsizetype nextTell = 0;
    const auto told = [&](qsizetype at) {
        if (at < nextTell)
            return;
        nextTell = at + TellEvery;
        tell(tick, at, n);
    };
    const qsizetype first = qsizetype(std::max<std::int64_t>(matchPos, 0)); // 0-based start of the first pass

    if (sought.isEmpty()) {
        // Every position from the first start to the last character matches.
        if (first >= n)
            return plan;
        plan.replacements = n - first;
        plan.from = first;
        if (replacement.isEmpty()) {
            plan.to = first;
            plan.caret = n - 1;
            return plan;
        }
        plan.to = n;
        Appender span((n - first) * (replacement.size() + 1));
        for (qsizetype x = first; x < n; ++x) {
            told(x);
            span.add(replacement);
            span.add(text[x]);
        }
        plan.caret = plan.from + span.size() - 1;
        plan.span = span.take();
        return plan;
    }

    const Matcher matcher(sought, mode);
    const qsizetype m = matcher.size();
    // The next match from `from` on, looked for a slice of starts at a
    // time so that the progress is told through a text without matches.
    const auto nextMatch = [&](qsizetype from) -> qsizetype {
        constexpr qsizetype Slice = qsizetype(8) << 20;
        for (qsizetype at = from;; at += Slice) {
            told(at);
            const qsizetype last = at + Slice - 1;
            const qsizetype x = matcher.indexIn(text, at, last);
            if (x >= 0 || last >= n - m)
                return x;
        }
    };
    qsizetype x = nextMatch(first);
    if (x < 0)
        return plan;

    const bool resumeAfterInsertion = replaceAllWouldNotEnd(sought, replacement, mode);
    // The next pass starts one position into the replacement: a match
    // there can only run on past it into the text, and begins where a
    // suffix of the replacement is a prefix of the sought text.
    std::vector<qsizetype> straddling;
    if (!resumeAfterInsertion && replacement.size() >= 2)
        straddling = matcher.prefixesEnding(replacement.mid(1));

    plan.from = x;
    qsizetype consumed = x; // text[from, consumed) is accounted for in span
    Appender span(n - x);
    try {
        const auto replaceUpTo = [&](qsizetype end) {
            span.add(replacement);
            consumed = end;
            ++plan.replacements;
        };
        replaceUpTo(x + m);
        for (;;) {
            if (!straddling.empty()) {
                bool replaced = false;
                for (qsizetype inReplacement : straddling) {
                    const qsizetype fromText = m - inReplacement;
                    if (consumed + fromText > n || !matcher.matchesRestAt(text.mid(consumed, fromText), inReplacement))
                        continue;
                    span.chop(inReplacement);
                    replaceUpTo(consumed + fromText);
                    replaced = true;
                    break;
                }
                if (replaced)
                    continue;
            }
            // After an empty replacement the next pass starts one past the
            // place of the removed match.
            const qsizetype start = consumed + (replacement.isEmpty() ? 1 : 0);
            x = nextMatch(start);
            if (x < 0)
                break;
            span.add(text.mid(consumed, x - consumed));
            replaceUpTo(x + m);
        }
    } catch (const WorkCancelled &) {
        letGoAside(span.take());
        throw;
    }
    plan.to = consumed;
    plan.caret = plan.from + span.size();
    plan.span = span.take();
    return plan;
}

} // namespace vell
