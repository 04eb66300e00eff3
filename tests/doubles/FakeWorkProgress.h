#pragma once

#include "platform/WorkProgress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vell {

// Records each piece of work and the values told; stops the work on
// demand: cancelAt(n) answers false from the n-th advance of a piece of
// work on (counted over all of them), cancelWhen(...) once it holds.
class FakeWorkProgress : public WorkProgress {
public:
    struct Work {
        QString what;
        std::vector<std::int64_t> values;
        std::int64_t total = 0; // the last told
        bool ended = false;
        bool cancelled = false;
    };

    void begin(const QString &what) override
    {
        works.push_back({what, {}, 0, false, false});
        ++open;
    }
    bool advance(std::int64_t done, std::int64_t total) override
    {
        ++advances;
        Work &work = works.back();
        work.values.push_back(done);
        work.total = total;
        if ((cancelAtAdvance > 0 && advances >= cancelAtAdvance) || (cancelWhen && cancelWhen(work)))
            work.cancelled = true;
        if (work.cancelled && onCancel)
            onCancel();
        return !work.cancelled;
    }
    void end() override
    {
        works.back().ended = true;
        --open;
    }

    void cancelAt(int advance) { cancelAtAdvance = advance; }

    std::vector<Work> works;
    int advances = 0;
    int open = 0;
    int cancelAtAdvance = 0;
    std::function<bool(const Work &)> cancelWhen;
    std::function<void()> onCancel;
};

} // namespace vell
