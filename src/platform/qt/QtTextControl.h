#pragma once

#include "platform/TextControl.h"
#include "platform/qt/Utf16Index.h"

#include <QAccessible>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAccessibleEvent;
class QWidget;

namespace vell {

namespace detail {
class TextView;
class TextAccessible;
} // namespace detail

// Gives the text area an accessible interface that answers from the
// control's UTF-16 index. QScintilla's own counts characters from the start of the text
// on every change, over a second per keystroke at the end of 100 MB.
// Idempotent; QtTextControl calls it too.
void installTextAccessibility();

// The text area on QScintilla in UTF-8 mode. Scintilla positions are bytes;
// every position here is converted through an index of our own that counts
// UTF-16 units by blocks, so a conversion counts at most one block.
// Scintilla's own UTF-16 index is not used: building it took half a second
// for 100 MB, and it went wrong when an edit split a CR LF or brought a CR
// and an LF together.
//
// KeyPress comes before the character goes in, once per UTF-16 unit typed
// (Enter as 13, Tab as 9, Backspace as 8); a handler that sets the code to 0
// swallows the key, another code is typed instead. Enter types the first
// line end the text holds (LF when it holds none).
class QtTextControl final : public TextControl {
public:
    explicit QtTextControl(QWidget *parent = nullptr);
    ~QtTextControl() override;
    QtTextControl(const QtTextControl &) = delete;
    QtTextControl &operator=(const QtTextControl &) = delete;

    // The editor widget, for the main window to place. Its parent may own
    // it; this object then stops touching it once it is gone.
    QWidget *widget() const;

    void setEvents(TextControlEvents *events) override { events_ = events; }

    QString text() const override;
    void setText(const QString &text) override;
    void loadText(const std::function<bool(QString &chunk)> &next) override;
    void loadUtf8(const std::function<bool(QByteArray &chunk)> &next, std::int64_t sizeHint) override;
    std::int64_t length() const override;
    void readText(std::int64_t from, std::int64_t to,
                  const std::function<void(QStringView piece)> &sink) const override;
    void readUtf8(std::int64_t from, std::int64_t to,
                  const std::function<void(QByteArrayView piece)> &sink) const override;

    QString selText() const override;
    void setSelText(const QString &text) override;
    std::int64_t selStart() const override;
    void setSelStart(std::int64_t start) override;
    std::int64_t selLength() const override;
    void setSelLength(std::int64_t length) override;

    std::uint32_t backColor() const override { return backColor_; }
    void setBackColor(std::uint32_t color) override;

    QString fontName() const override { return fontName_; }
    void setFontName(const QString &name) override;
    double fontSize() const override { return fontSize_; }
    void setFontSize(double points) override;
    bool fontBold() const override { return fontBold_; }
    void setFontBold(bool bold) override;
    bool fontItalic() const override { return fontItalic_; }
    void setFontItalic(bool italic) override;
    void refresh() override;

    // Only recorded: the main window's layout keeps the widget over its
    // whole client area.
    void setTop(double twips) override;
    void setLeft(double twips) override;
    void setWidth(double twips) override;
    void setHeight(double twips) override;
    double top() const override { return top_; }
    double left() const override { return left_; }
    double width() const override { return width_; }
    double height() const override { return height_; }

    void setFocus() override;

    // Receives every accessibility event this control builds, whether or not
    // an assistive technology listens (events are built only when one does
    // or a tap is set). For tests.
    using AccessibilityTap = std::function<void(QAccessibleEvent &event)>;
    void setAccessibilityTap(AccessibilityTap tap) { tap_ = std::move(tap); }

private:
    friend class detail::TextView;
    friend class detail::TextAccessible;

    // A UTF-16 position as a byte position: the start of the character that
    // holds it, and whether it falls after the first half of a surrogate pair.
    using Locus = Utf16Index::Locus;

    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long sendPointer(unsigned int message, unsigned long wParam, const void *pointer) const;
    const char *bytes(std::int64_t byte, std::int64_t count) const;
    std::int64_t byteLength() const;
    void settleIndex() const;

    std::int64_t unitsAt(std::int64_t byte) const;
    Locus locate(std::int64_t units) const;
    std::int64_t byteAtOrBefore(std::int64_t units) const;
    std::int64_t byteAtOrAfter(std::int64_t units) const;
    std::int64_t caretUnits() const;
    QString decode(std::int64_t byte, std::int64_t count) const;

    // Pieces of valid UTF-8 ending at character boundaries; each view lasts
    // until the next call.
    using Utf8Source = std::function<bool(QByteArrayView &chunk)>;
    void replaceWhole(const Utf8Source &next);
    void loadWithoutUndo(const Utf8Source &next, std::int64_t sizeHint);
    template <typename Sink> void readBytes(std::int64_t from, std::int64_t to, Sink &&sink) const;
    void selectBytes(std::int64_t anchor, std::int64_t caret);

    template <typename Edit> void programEdit(Edit &&edit);
    void onModified(int position, int type, int length);
    void afterUserEvent();
    void raiseChange();
    void raiseKeyPress(char16_t &code);
    void raiseShortage();
    void raiseFilesDropped(const QStringList &paths);
    void typeCodes(const QString &codes);
    void syncEolMode();
    void applyStyle();

    bool accessibilityWanted() const;
    void deliver(QAccessibleEvent &event);
    void takePendingInsert();
    void queueAccessibleEdit(QAccessible::Event type, std::int64_t byte, std::int64_t count);
    void flushAccessibility();
    void onSelectionMoved();
    void lineAt(std::int64_t units, std::int64_t &start, std::int64_t &end) const;

    QPointer<detail::TextView> view_;
    TextControlEvents *events_ = nullptr;

    // Told of each change by onModified: a deletion before it happens, an
    // insertion once it is in (at the next notification or query).
    mutable Utf16Index index_{[this](std::int64_t at, std::int64_t count) { return bytes(at, count); }};
    mutable std::int64_t insertAt_ = -1;
    mutable std::int64_t insertCount_ = 0;

    int programDepth_ = 0;
    bool programChanged_ = false;
    bool userChanged_ = false;
    bool flushQueued_ = false;
    int eventDepth_ = 0;

    std::uint32_t backColor_ = 0x00FFFFFF;
    QString fontName_ = QStringLiteral("MS Sans Serif");
    double fontSize_ = 8.25;
    bool fontBold_ = true;
    bool fontItalic_ = false;
    double top_ = 0, left_ = 0, width_ = 0, height_ = 0;

    struct PendingInsert {
        std::int64_t byte = -1;
        std::int64_t count = 0;
        std::int64_t units = 0;
    };
    AccessibilityTap tap_;
    PendingInsert pendingInsert_;
    std::vector<std::unique_ptr<QAccessibleEvent>> accessibilityQueue_;
    std::int64_t reportedCaret_ = -1;
    std::int64_t reportedSelStart_ = -1;
    std::int64_t reportedSelEnd_ = -1;
};

} // namespace vell
