#pragma once

#include "textarea/core/DisplayRules.h"

#include <QPointer>

#include <cstdint>

namespace vell {

namespace detail {
class TextView;
} // namespace detail

// Keeps the rows of long lines short as the text is edited in the view:
// the breaks the display rules plan go in, in the undo step under way, so
// that an undo takes them out with the edit.
class LongRows {
public:
    // What the control does for the rows.
    class Owner {
    public:
        virtual ~Owner() = default;
        // Before the first break goes in.
        virtual void allowBreaks() = 0;
        // A break of the program's, at byte `at` of the document.
        virtual void insertBreak(std::int64_t at) = 0;
    };

    LongRows(const QPointer<detail::TextView> &view, detail::DisplayRules &rules, Owner &owner)
        : view_(view), rules_(rules), owner_(owner)
    {
    }

    // Cuts the rows that hold bytes from `from` to `to` and are longer than
    // LongLine: all of them, or the two that hold the ends when what went in
    // between was cut already. Returns where `to` is then.
    enum class Which { All, AtTheEnds };
    std::int64_t cut(std::int64_t from, std::int64_t to, Which which);

    // Around an edit of the user's: one that may take a row past LongLine
    // becomes one undo step with the cuts it needs; any other is left as
    // Scintilla makes it, so that typing keeps being undone by words.
    // `incoming` bytes at most go in; `joins`: a deletion that may join rows.
    void editBegins(std::int64_t incoming, bool joins);
    void editEnded();

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;

    const QPointer<detail::TextView> &view_;
    detail::DisplayRules &rules_;
    Owner &owner_;
    int edits_ = 0;
};

} // namespace vell
