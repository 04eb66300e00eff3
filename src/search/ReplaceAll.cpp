#include "search/ReplaceAll.h"

#include "search/Matcher.h"

#include <cstring>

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

bool replaceAllWouldNotEnd(QStringView sought, QStringView replacement, CaseMode mode)
{
    if (sought.isEmpty())
        return !replacement.isEmpty();
    return Matcher(sought, mode).indexIn(replacement, 1) >= 0;
}

ReplaceAllPlan planReplaceAll(QStringView text, QStringView sought, QStringView replacement, CaseMode mode,
                              std::int64_t matchPos)
{
    ReplaceAllPlan plan;
    const qsizetype n = text.size();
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
            span.add(replacement);
            span.add(text[x]);
        }
        plan.caret = plan.from + span.size() - 1;
        plan.span = span.take();
        return plan;
    }

    const Matcher matcher(sought, mode);
    const qsizetype m = matcher.size();
    qsizetype x = matcher.indexIn(text, first);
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
        x = matcher.indexIn(text, start);
        if (x < 0)
            break;
        span.add(text.mid(consumed, x - consumed));
        replaceUpTo(x + m);
    }
    plan.to = consumed;
    plan.caret = plan.from + span.size();
    plan.span = span.take();
    return plan;
}

} // namespace vell
