#pragma once

#include <QAccessible>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAccessibleEvent;

namespace vell {

class TextControl;

// Gives the text area an accessible interface that answers from the
// control's UTF-16 index. QScintilla's own counts characters from the start
// of the text on every change, over a second per keystroke at the end of
// 100 MB. Idempotent; QtTextControl calls it too.
void installTextAccessibility();

namespace detail {

// What the accessible interface asks of the text area. Positions are UTF-16
// units, as everywhere on the control.
class AccessibleTextSource {
public:
    virtual ~AccessibleTextSource() = default;
    // The text and the selection, through the control's own interface.
    virtual TextControl &control() = 0;
    virtual std::int64_t caret() const = 0;
    // The row that holds `units`, its end included: a line of the text, or
    // a row of a long one, as in a wrapped paragraph.
    virtual void lineAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const = 0;
    // The line of the text that holds `units`, its line end included.
    virtual void paragraphAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const = 0;
    // Where the character at `units` is drawn, in the viewport's coordinates.
    virtual QRect characterRect(std::int64_t units) const = 0;
    // The position drawn closest to a point of the viewport; -1 if none.
    virtual std::int64_t positionAt(QPoint point) const = 0;
    virtual void scrollTo(std::int64_t start, std::int64_t end) = 0;
};

// The accessibility events of the text area. Edits are queued while a
// change is under way and delivered once it is over, so that no listener
// reads a half-made text; the caret and the selection are told when they
// have moved since last told.
class AccessibilityEvents {
public:
    using Tap = std::function<void(QAccessibleEvent &event)>;

    explicit AccessibilityEvents(QWidget *widget) : widget_(widget) {}

    void setTap(Tap tap) { tap_ = std::move(tap); }
    // Whether anybody would hear: an assistive technology or the tap. Events
    // are built only then.
    bool wanted() const;

    void removed(std::int64_t units, const QString &text);
    void inserted(std::int64_t units, const QString &text);
    void deliverQueued();
    void selectionIs(std::int64_t caret, std::int64_t start, std::int64_t end);

private:
    void deliver(QAccessibleEvent &event);

    QPointer<QWidget> widget_;
    Tap tap_;
    std::vector<std::unique_ptr<QAccessibleEvent>> queue_;
    std::int64_t reportedCaret_ = -1;
    std::int64_t reportedSelStart_ = -1;
    std::int64_t reportedSelEnd_ = -1;
};

} // namespace detail
} // namespace vell
