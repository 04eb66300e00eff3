/*
 * Answers the questions Qt's accessibility layer asks about the text area and tells it of edits,
 * caret moves and selection changes. A factory registered with Qt wraps a TextView in an interface
 * that keeps no text of its own: each question goes through the view to its AccessibleTextSource,
 * and from there to the control. Events take the opposite way: edits wait in a queue until
 * deliverQueued, while selectionIs compares with what was last reported and sends at once.
 * Positions are 64-bit in the control and are narrowed to Qt's int on the way out.
 */
#include "textarea/qt/TextAccessible.h"

#include "platform/TextControl.h"
#include "textarea/qt/TextView.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vell {

namespace detail {

namespace {

// Pins a value to what an int can hold: -5 becomes 0 and 3000000000 becomes 2147483647, where a
// plain cast could wrap to a negative position.
int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

// Answers from the control's UTF-16 index, so that no question costs more
// than the line it is about and a block of the index (except the whole
// text, when asked for it).
class TextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextAccessible(TextView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    using QAccessibleWidget::text;

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        const TextControl *c = control();
        if (!c || index != 0 || c->selLength() == 0)
            return;
        *start = clampToInt(c->selStart());
        *end = clampToInt(c->selStart() + c->selLength());
    }

    int selectionCount() const override
    {
        const TextControl *c = control();
        return c && c->selLength() > 0 ? 1 : 0;
    }

    // The control has one selection, so adding one replaces what was selected.
    void addSelection(int start, int end) override { setSelection(0, start, end); }

    void removeSelection(int index) override
    {
        if (AccessibleTextSource *s = source(); s && index == 0)
            s->control().setSelStart(s->caret());
    }

    void setSelection(int index, int start, int end) override
    {
        TextControl *c = control();
        if (!c || index != 0)
            return;
        // The start goes in before the length, which counts from it. Reversed ends are accepted: 9
        // and 4 give start 4, length 5.
        c->setSelStart(std::min(start, end));
        c->setSelLength(std::abs(end - start));
    }

    int cursorPosition() const override
    {
        const AccessibleTextSource *s = source();
        return s ? clampToInt(s->caret()) : 0;
    }

    void setCursorPosition(int position) override
    {
        if (TextControl *c = control())
            c->setSelStart(position);
    }

    QString text(int start, int end) const override
    {
        QString result;
        if (const TextControl *c = control())
            c->readText(start, end, [&](QStringView piece) { result += piece; });
        return result;
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        *start = *end = -1;
        if (!boundsAt(normalised(offset), type, start, end))
            return QString();
        return text(*start, *end);
    }

    // Finds the unit around the offset, then the unit holding the position just before its start.
    // Separators count as units of their own: by words in "ab cd", offset 3 lies in 3 to 5, so the
    // answer is the space at 2 to 3. With nothing before, the result is empty and both bounds stay
    // -1.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        *start = *end = -1;
        int s, e;
        if (!boundsAt(normalised(offset), type, &s, &e) || s <= 0)
            return QString();
        if (!boundsAt(s - 1, type, start, end))
            return QString();
        return text(*start, *end);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        *start = *end = -1;
        int s, e;
        // The end is exclusive, so it is also the first position of the following unit, unless the
        // text stops there.
        if (!boundsAt(normalised(offset), type, &s, &e) || e >= characterCount())
            return QString();
        if (!boundsAt(e, type, start, end))
            return QString();
        return text(*start, *end);
    }

    int characterCount() const override
    {
        const TextControl *c = control();
        return c ? clampToInt(c->length()) : 0;
    }

    QRect characterRect(int offset) const override
    {
        const AccessibleTextSource *s = source();
        if (!s || offset < 0 || offset >= characterCount())
            return QRect();
        QRect rect = s->characterRect(offset);
        // The source answers in viewport coordinates and Qt expects screen ones; only the corner
        // moves, the size stays.
        rect.moveTopLeft(view()->viewport()->mapToGlobal(rect.topLeft()));
        return rect;
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const AccessibleTextSource *s = source();
        if (!s)
            return -1;
        const std::int64_t at = s->positionAt(view()->viewport()->mapFromGlobal(point));
        return at < 0 ? -1 : clampToInt(at);
    }

    void scrollToSubstring(int start, int end) override
    {
        if (AccessibleTextSource *s = source())
            s->scrollTo(start, end);
    }

    QString attributes(int, int *start, int *end) const override
    {
        // One font for the whole text.
        *start = 0;
        *end = characterCount();
        return QString();
    }

private:
    TextView *view() const { return static_cast<TextView *>(widget()); }
    // Null when there is no view or the view has no source, which is why callers test the result
    // before using it.
    AccessibleTextSource *source() const { return view() ? view()->accessibleSource() : nullptr; }
    TextControl *control() const
    {
        AccessibleTextSource *s = source();
        return s ? &s->control() : nullptr;
    }

    // Resolves the two special offsets of the IAccessible2 convention: -2 is the caret, -1 the end
    // of the text. Other negative values pass through and are refused by boundsAt.
    int normalised(int offset) const
    {
        if (offset == -2)
            return cursorPosition();
        if (offset == -1)
            return characterCount();
        return offset;
    }

    // Finds the unit of the given type around an offset, end exclusive. The outputs are written
    // only when it returns true, so callers set their own failure values first. An offset equal to
    // the length is accepted here, because a caret at the very end still has a line and a
    // paragraph.
    bool boundsAt(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        const AccessibleTextSource *s = source();
        const int count = characterCount();
        if (!s || offset < 0 || offset > count)
            return false;
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = count;
            return true;
        }
        std::int64_t lineStart, lineEnd;
        if (type == QAccessible::ParagraphBoundary)
            s->paragraphAt(offset, lineStart, lineEnd);
        else
            s->lineAt(offset, lineStart, lineEnd);
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            *start = clampToInt(lineStart);
            *end = clampToInt(lineEnd);
            return true;
        }
        // No character follows the last position, so there is no character, word or sentence to
        // give.
        if (offset == count)
            return false;
        const QString line = text(int(lineStart), int(lineEnd));
        const int at = offset - int(lineStart);
        // A character is one as a reader sees it, as the caret steps.
        const auto finderType = type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                                : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                    : QTextBoundaryFinder::Sentence;
        // The finder sees one row only, so positions are made relative to it and shifted back
        // afterwards, and no unit reaches beyond the row. For a row "one two" starting at 100,
        // offset 105 becomes 5, steps back to 4, and the next boundary is 7: the word is 104 to
        // 107.
        QTextBoundaryFinder finder(finderType, line);
        finder.setPosition(at);
        if (!finder.isAtBoundary())
            finder.toPreviousBoundary();
        // The finder reports -1 when it runs out of boundaries; the row's own start and end then
        // stand in.
        const int from = std::max(0, int(finder.position()));
        const qsizetype next = finder.toNextBoundary();
        *start = int(lineStart) + from;
        *end = int(lineStart) + int(next < 0 ? line.size() : next);
        return true;
    }
};

QAccessibleInterface *textAccessibleFactory(const QString &className, QObject *object)
{
    // Qt tries the class names up an object's inheritance chain; null for the others lets it go on
    // to other factories.
    if (className == QLatin1String(TextView::staticMetaObject.className()))
        if (auto *view = qobject_cast<TextView *>(object))
            return new TextAccessible(view);
    return nullptr;
}

} // namespace

bool AccessibilityEvents::wanted() const
{
    return widget_ && (tap_ || QAccessible::isActive());
}

void AccessibilityEvents::removed(std::int64_t units, const QString &text)
{
    // The event carries the removed text itself, since by delivery the document no longer holds
    // it. Neither this nor inserted asks wanted(), so the caller has to.
    queue_.push_back(std::make_unique<QAccessibleTextRemoveEvent>(widget_.data(), clampToInt(units), text));
}

void AccessibilityEvents::inserted(std::int64_t units, const QString &text)
{
    queue_.push_back(std::make_unique<QAccessibleTextInsertEvent>(widget_.data(), clampToInt(units), text));
}

void AccessibilityEvents::deliverQueued()
{
    // The queue is emptied before the first delivery, so an edit made by a listener queues into a
    // fresh vector instead of changing the one being walked.
    auto queue = std::move(queue_);
    queue_.clear();
    for (const auto &event : queue)
        deliver(*event);
}

void AccessibilityEvents::selectionIs(std::int64_t caret, std::int64_t start, std::int64_t end)
{
    // Compared before narrowing, and stored before delivery so that a nested call sees the new
    // values. After (5, 5, 5), a call with (6, 6, 6) sends a selection event and then a caret
    // event; repeating it sends nothing.
    if (start != reportedSelStart_ || end != reportedSelEnd_) {
        reportedSelStart_ = start;
        reportedSelEnd_ = end;
        QAccessibleTextSelectionEvent event(widget_.data(), clampToInt(start), clampToInt(end));
        deliver(event);
    }
    if (caret != reportedCaret_) {
        reportedCaret_ = caret;
        QAccessibleTextCursorEvent event(widget_.data(), clampToInt(caret));
        deliver(event);
    }
}

void AccessibilityEvents::deliver(QAccessibleEvent &event)
{
    if (tap_)
        tap_(event);
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(&event);
}

} // namespace detail

void installTextAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    QAccessible::installFactory(detail::textAccessibleFactory);
    installed = true;
}

} // namespace vell
