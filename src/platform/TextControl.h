#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

namespace vell {

// Whatever holds a selectable text: the text area, a dialog's text box.
// The clipboard commands act on one of these.
class SelectableText {
public:
    virtual ~SelectableText() = default;
    virtual QString selText() const = 0;
    virtual void setSelText(const QString &text) = 0;
};

class TextControlEvents {
public:
    virtual ~TextControlEvents() = default;
    // Once after every change of the text, by the user or by the program,
    // before the call that made it returns.
    virtual void textChange() = 0;
    // Each change of the text, whoever makes it (keys, paste, drop, input
    // method, undo, redo, setText, setSelText), in the order made, and before
    // the textChange that follows it: `removed` UTF-16 units at `position`
    // gave way to `inserted`, in UTF-8. Both count over the text as it stood
    // just before this change, so that the events, applied in turn to a copy
    // of the text, give the text. A replacement is one event. Loads raise
    // none: the loaded text is a new starting point. Raised once the change
    // is in and before any later one starts; the handler may read the text
    // but must neither change it nor throw. `inserted` lasts for the call.
    virtual void textEdited(std::int64_t /*position*/, std::int64_t /*removed*/, QByteArrayView /*inserted*/) {}
    // For each typed character; the handler may change the code.
    virtual void textKeyPress(char16_t &code) = 0;
    // A dragged control was dropped on the text area; the point is in twips
    // inside the text area.
    virtual void textDragDrop(int draggedControl, double xTwips, double yTwips) = 0;
    // A key, a paste or a drop of the user's could not be taken for lack of
    // memory; the control goes on.
    virtual void textShortOfMemory() {}
    // Files dragged from elsewhere (a file manager) were dropped on the text
    // area: their paths, in the order the drop gave them. Raised once the
    // drop is over, from an event of its own.
    virtual void textFilesDropped(const QStringList &) {}
};

// The document's text area. Positions and lengths count UTF-16 units over
// exactly the characters the text holds, line breaks included (CR LF is 2).
class TextControl : public SelectableText {
public:
    virtual void setEvents(TextControlEvents *events) = 0;

    virtual QString text() const = 0;
    // Replaces the whole text as one undo step.
    virtual void setText(const QString &text) = 0;
    // Replaces the whole text with the bytes `next` puts in `chunk`, call
    // after call until it returns false, keeping no undo history (for
    // loading files). All or nothing: the new text is put in place only once
    // whole. When `next` throws or the control runs short of memory
    // (std::bad_alloc), the exception goes on to the caller, and the text,
    // the caret, the selection and the history are as they were, with no
    // event raised. Otherwise one textChange if the text differs, no
    // textEdited, and the caret at the start.
    //
    // Who guarantees what:
    // - The caller: the chunks together are UTF-8 in its strict form (the
    //   files side checks what it reads and makes the rest from its own
    //   table). The control takes them unchecked. A chunk may end anywhere,
    //   inside a character too, and may be empty.
    // - The control: `chunk` is one array of the control's own, handed to
    //   every call empty (size 0), and by then the control is done with the
    //   bytes it held. The caller may write into it, assign it (an array the
    //   caller shares is never written into), or swap it with a buffer of
    //   its own and reuse, later, the one it gets back.
    // - `counts`, handed empty to every call: the caller may tell there the
    //   UTF-16 units of the chunk, as consecutive stretches that cover it
    //   whole, so that the control need not count them. A chunk told so
    //   begins and ends between characters.
    // - `sizeHint`: the bytes expected in all (0 if unknown). When it is
    //   exact, the control makes room once and never moves the text.
    struct CountedBytes {
        qsizetype bytes = 0;
        qsizetype units = 0;
    };
    // - `waiting`, if any: called on the event thread every few
    //   milliseconds while the control waits for work of its own (a large
    //   text's room and pieces go in on a thread of the control's). It may
    //   throw to stop the load, which then ends at once as a failure does.
    using LoadSource = std::function<bool(QByteArray &chunk, std::vector<CountedBytes> &counts)>;
    using LoadWaiting = std::function<void()>;
    virtual void load(const LoadSource &next, std::int64_t sizeHint, const LoadWaiting &waiting) = 0;
    // load without counts.
    void loadUtf8(const std::function<bool(QByteArray &chunk)> &next, std::int64_t sizeHint,
                  const LoadWaiting &waiting = {})
    {
        load([&next](QByteArray &chunk, std::vector<CountedBytes> &) { return next(chunk); }, sizeHint, waiting);
    }
    virtual std::int64_t length() const = 0;
    // Hands over the text from `from` to `to` (UTF-16 positions, clamped) in
    // pieces, without building the whole text at once.
    virtual void readText(std::int64_t from, std::int64_t to,
                          const std::function<void(QStringView piece)> &sink) const = 0;
    // readText as UTF-8, in pieces of whole characters. A bound inside a
    // surrogate pair takes the whole pair.
    virtual void readUtf8(std::int64_t from, std::int64_t to,
                          const std::function<void(QByteArrayView piece)> &sink) const = 0;

    virtual std::int64_t selStart() const = 0;
    // Moves the caret there with nothing selected.
    virtual void setSelStart(std::int64_t start) = 0;
    virtual std::int64_t selLength() const = 0;
    // Extends the selection from its start.
    virtual void setSelLength(std::int64_t length) = 0;

    // 0x00BBGGRR
    virtual std::uint32_t backColor() const = 0;
    virtual void setBackColor(std::uint32_t color) = 0;

    virtual QString fontName() const = 0;
    virtual void setFontName(const QString &name) = 0;
    virtual double fontSize() const = 0;
    // Throws PlatformError for a size the control refuses.
    virtual void setFontSize(double points) = 0;
    virtual bool fontBold() const = 0;
    virtual void setFontBold(bool bold) = 0;
    virtual bool fontItalic() const = 0;
    virtual void setFontItalic(bool italic) = 0;
    virtual void refresh() = 0;

    // Twips. A negative size throws PlatformError and leaves the value.
    virtual void setTop(double twips) = 0;
    virtual void setLeft(double twips) = 0;
    virtual void setWidth(double twips) = 0;
    virtual void setHeight(double twips) = 0;
    virtual double top() const = 0;
    virtual double left() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;

    virtual void setFocus() = 0;
};

} // namespace vell
