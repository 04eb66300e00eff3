#pragma once

#include "platform/TextControl.h"
#include "textarea/core/DisplayRules.h"
#include "textarea/core/EditEvents.h"
#include "textarea/core/NotifiedChanges.h"
#include "textarea/core/TextPositions.h"
#include "textarea/core/TextReader.h"
#include "textarea/core/Utf8Pieces.h"
#include "textarea/qt/AccessiblePlaces.h"
#include "textarea/qt/DetachedDocument.h"
#include "textarea/qt/LoadedDocument.h"
#include "textarea/qt/LongRows.h"
#include "textarea/qt/TextAccessible.h"
#include "textarea/qt/TextLooks.h"
#include "textarea/qt/TextView.h"

#include <QAccessible>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace vell {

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
class QtTextControl final : public TextControl,
                            private detail::TextViewOwner,
                            private detail::TextPositions::Listener,
                            private LongRows::Owner {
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
    void load(const LoadSource &next, std::int64_t sizeHint, const LoadWaiting &waiting) override;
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

    std::uint32_t backColor() const override { return looks_.backColor(); }
    void setBackColor(std::uint32_t color) override
    {
        looks_.setBackColor(color);
        applyStyle();
    }
    QString fontName() const override { return looks_.fontName(); }
    void setFontName(const QString &name) override
    {
        looks_.setFontName(name);
        applyStyle();
    }
    double fontSize() const override { return looks_.fontSize(); }
    void setFontSize(double points) override
    {
        looks_.setFontSize(points);
        applyStyle();
    }
    bool fontBold() const override { return looks_.fontBold(); }
    void setFontBold(bool bold) override
    {
        looks_.setFontBold(bold);
        applyStyle();
    }
    bool fontItalic() const override { return looks_.fontItalic(); }
    void setFontItalic(bool italic) override
    {
        looks_.setFontItalic(italic);
        applyStyle();
    }
    void refresh() override;

    void setTop(double twips) override { looks_.setTop(twips); }
    void setLeft(double twips) override { looks_.setLeft(twips); }
    void setWidth(double twips) override { looks_.setWidth(twips); }
    void setHeight(double twips) override { looks_.setHeight(twips); }
    double top() const override { return looks_.top(); }
    double left() const override { return looks_.left(); }
    double width() const override { return looks_.width(); }
    double height() const override { return looks_.height(); }

    void setFocus() override;

    // What tests and benchmarks look at and steer; the editor never does.
    class Diagnostics {
    public:
        // Receives every accessibility event the control builds, whether or
        // not an assistive technology listens (events are built only when
        // one does or a tap is set).
        void setAccessibilityTap(detail::AccessibilityEvents::Tap tap) { c_.accessibility_.setTap(std::move(tap)); }
        // How often the UTF-16 index had to count the whole text afresh
        // because a change came without Scintilla's notification: 0 unless
        // a change escapes the control's notice.
        std::int64_t missedChangeRecounts() const { return c_.positions_.recounts(); }
        // Cuts the positions and lengths of Scintilla's notifications to
        // their low `bits` bits before they are widened again, as
        // QScintilla cuts them to 32: small texts then take every way a text
        // past 4 GiB takes.
        void cutNotifiedPositions(int bits) { c_.notified_ = detail::NotifiedChanges(bits); }
        // How many changes were guessed at in the widening (0 unless one
        // escaped its rules).
        std::int64_t guessedChanges() const { return c_.guessedChanges(); }
        // Whether the document is one made for texts past 2 GiB, and how
        // much a small one may hold before the text moves into a large one.
        bool largeDocument() const { return c_.largeDocument_; }
        void limitSmallDocuments(std::int64_t bytes) { c_.smallLimit_ = bytes; }
        // From what size hint a load fills its document on a thread.
        void fillAsideFrom(std::int64_t bytes) { c_.asideFrom_ = bytes; }
        // Where the last load's time went.
        LoadSteps lastLoad() const { return c_.lastLoad_; }

    private:
        friend class QtTextControl;
        explicit Diagnostics(QtTextControl &control) : c_(control) {}
        QtTextControl &c_;
    };
    Diagnostics diagnostics() { return Diagnostics(*this); }

private:
    // What the view asks.
    void userEventBegins() override { ++eventDepth_; }
    void userEventEnded(bool shortOfMemory) override;
    void keyPress(char16_t &code) override;
    void filesDropped(const QStringList &paths) override;
    void dropBegins(QPoint point) override;
    void dropEnded() override { dropPoint_ = -1; }
    void insertingFromMime(std::int64_t bytes) override;
    QByteArray toDocument(const QByteArray &utf8, bool cutRows) override;
    QByteArray toText(const QByteArray &shown) const override;
    void userEditBegins(std::int64_t incoming, bool joins) override { rows_.editBegins(incoming, joins); }
    void userEditEnded() override { rows_.editEnded(); }
    std::int64_t firstLineEnd() override;

    // What the positions tell.
    void inserted(const detail::TextSpan &span) override;

    detail::TextView *makeView(QWidget *parent);
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long sendPointer(unsigned int message, unsigned long wParam, const void *pointer) const;
    const char *bytes(std::int64_t byte, std::int64_t count) const;
    std::int64_t byteLength() const;

    void ensureRoomFor(std::int64_t bytes);
    void moveToLargeDocument(std::int64_t room);
    void selectBytes(std::int64_t anchor, std::int64_t caret);

    // Display breaks.
    bool holds(const QString &text) const;
    QByteArray shownFor(QByteArrayView utf8, bool cutRows = true);
    void allowMarks();
    void allowRows();
    bool rows() const;
    // What the rows need.
    void allowBreaks() override;
    void insertBreak(std::int64_t at) override;
    void insertionIn(const detail::TextSpan &span);

    template <typename Edit> void programEdit(Edit &&edit);
    void onModified(int position, int type, int length);
    detail::NotifiedChanges::Near changeNear() const;
    std::int64_t guessedChanges() const { return notified_.guesses() + notified_.historyFaults(); }
    void afterUserEvent();
    void raiseChange();
    void applyStyle();

    void tellAccessibility(QAccessible::Event type, std::int64_t byte, std::int64_t count);
    void flushAccessibility();
    void onSelectionMoved();

    // The document the view shows, when the control made it.
    DocumentHold shown_;
    // Made first: the members after it are built over it.
    QPointer<detail::TextView> view_;
    TextControlEvents *events_ = nullptr;
    detail::TextPositions positions_;
    detail::NotifiedChanges notified_;
    detail::EditEvents edits_;
    detail::TextReader reader_;
    // The view is handed it while both are being made; it asks nothing
    // before the control is whole.
    AccessiblePlaces places_;
    detail::AccessibilityEvents accessibility_;

    int programDepth_ = 0;
    bool programChanged_ = false;
    bool userChanged_ = false;
    bool flushQueued_ = false;
    int eventDepth_ = 0;
    bool largeDocument_ = false;
    std::int64_t smallLimit_ = SmallDocumentBytes;
    // Below this, a thread would cost more than it spares.
    std::int64_t asideFrom_ = std::int64_t(16) << 20;
    LoadSteps lastLoad_;
    std::int64_t dropPoint_ = -1;
    std::int64_t mimeBytes_ = -1;
    // An edit of the user's that may make a row long is watched by the
    // rules: the bytes it touched have their rows cut at its end, all in
    // one undo step.
    detail::DisplayRules rules_;
    LongRows rows_;

    TextLooks looks_;
};

} // namespace vell
