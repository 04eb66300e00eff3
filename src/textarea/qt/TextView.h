#pragma once

#include <Qsci/qsciscintilla.h>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

class QsciCommand;

namespace vell::detail {

class AccessibleTextSource;
class Graphemes;

// What the view needs of the control it shows.
class TextViewOwner {
public:
    virtual ~TextViewOwner() = default;
    // Around every event the view takes: the text may change in between,
    // and the Change is raised once the event is over. `shortOfMemory`: the
    // event ended in an allocation failure, caught by the view.
    virtual void userEventBegins() = 0;
    virtual void userEventEnded(bool shortOfMemory) = 0;
    // KeyPress for one UTF-16 unit typed; the handler may change the code.
    virtual void keyPress(char16_t &code) = 0;
    // Files dragged from a file manager were dropped: their paths.
    virtual void filesDropped(const QStringList &paths) = 0;
    // Around the drop of a text, at a point of the viewport.
    virtual void dropBegins(QPoint point) = 0;
    virtual void dropEnded() = 0;
    // A paste or a drop is about to put in `bytes` bytes.
    virtual void insertingFromMime(std::int64_t bytes) = 0;
    // The document's bytes for UTF-8 typed, pasted or dropped: each U+0085
    // escaped, and with `cutRows` the long lines cut into rows.
    virtual QByteArray toDocument(const QByteArray &utf8, bool cutRows) = 0;
    // The text's bytes of bytes of the document, for what leaves it.
    virtual QByteArray toText(const QByteArray &shown) const = 0;
    // Around an edit of the user's that may make a row longer: `incoming`
    // bytes at most put in, `joins` for a deletion that may join rows.
    virtual void userEditBegins(std::int64_t incoming, bool joins) = 0;
    virtual void userEditEnded() = 0;
    // Where the first CR or LF of the text is in the document, -1 if
    // nowhere; asked only once the document has rows.
    virtual std::int64_t firstLineEnd() = 0;
};

// The text area's widget: QScintilla with our keys, input method and
// drops. KeyPress comes before the character goes in, once per UTF-16 unit
// typed, and what the handlers make of the codes is typed: 13 Enter, 8
// Backspace, 0 nothing. Tab types a tab even over several lines; a Ctrl
// chord no command claims goes to the window; the menu's chords are left to
// the menu.
class TextView : public QsciScintilla {
    Q_OBJECT
public:
    TextView(TextViewOwner *owner, AccessibleTextSource *accessible, QWidget *parent);

    // Who answers the accessible interface's questions; none once detached.
    AccessibleTextSource *accessibleSource() const { return accessible_; }
    // Enter types the line end the text already uses: the first one in it.
    void syncEolMode();
    // The owner is going: from now on the view is plain QScintilla.
    void detach();
    // Its rows kept short at both ends.
    void paste() override;
    // The rows that show the text's line holding byte `at`: those cut from
    // it by breaks, at most `reach` of them either side of the one of `at`
    // (all with -1).
    void rowsOfLine(long at, long reach, long &first, long &last) const;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *e) override;
    // Mouse, drag and drop events reach the viewport, not event().
    bool viewportEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;

private:
    template <typename Handle> bool handleUserEvent(Handle &&handle);
    QsciCommand *command(const QKeyEvent &e) const;
    QString typedBy(const QKeyEvent &e) const;
    QString raiseKeyPresses(const QString &typed);
    void typeCodes(const QString &codes);
    bool takeFiles(QDropEvent &e);
    void pasteSelectionAt(QPoint point);
    void stepOverBreak(int command);
    void select(long anchor, long caret);
    bool wordAcrossCut(int command);
    void keepSelectionBetweenCharacters();
    bool selectReplaced(const QInputMethodEvent &e);
    enum class Direction { Forward, Backward };
    Graphemes charactersAround(long at, Direction direction, long &from) const;
    bool moveByCharacter(int command);
    enum class Overtyping { No, Yes };
    void selectDeleted(Direction direction, Overtyping overtyping = Overtyping::No);
    template <typename Edit> void userEdit(std::int64_t incoming, bool joins, Edit &&edit);

    TextViewOwner *owner_;
    AccessibleTextSource *accessible_;
};

template <typename Edit> void TextView::userEdit(std::int64_t incoming, bool joins, Edit &&edit)
{
    if (!owner_) {
        edit();
        return;
    }
    owner_->userEditBegins(incoming, joins);
    try {
        edit();
    } catch (...) {
        if (owner_)
            owner_->userEditEnded();
        throw;
    }
    if (owner_)
        owner_->userEditEnded();
}

} // namespace vell::detail
