#pragma once

#include "textarea/qt/FillThread.h"

#include <QByteArrayView>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

class QsciScintillaBase;
class ILoader;

namespace vell {

// Scintilla keeps a document's line starts in 32 bits unless the document
// is made large: such a small document holds at most this many bytes.
constexpr std::int64_t SmallDocumentBytes = std::numeric_limits<int>::max();

// The options of a document made for `bytes` bytes of text: no style bytes
// (half the memory of a large text), and large past LargeTextBytes, so that
// the text can still grow by as much again before it would need a large
// document. A large document costs 4 bytes more per line.
constexpr std::int64_t LargeTextBytes = std::int64_t(1) << 30;
int documentOptionsFor(std::int64_t bytes);
bool isLarge(int documentOptions);

// Lets the document `editor` shows take display breaks (U+0085) for line
// ends. Only a lexer lets Scintilla allow Unicode line ends; they stay
// allowed once it has gone again, and no lexer runs. The code page must be
// UTF-8 already: setting it later would reset them.
void allowUnicodeLineEnds(QsciScintillaBase &editor);
bool unicodeLineEnds(const QsciScintillaBase &editor);

// A hold on a document the control made, kept while a view shows it, so
// that the control, not the view, lets go of it last: a large one then goes
// on a thread of its own once the view has moved on, instead of taking the
// event thread a tenth of a second a gigabyte.
class DocumentHold {
public:
    DocumentHold() = default;
    DocumentHold(ILoader *loader, bool large) : loader_(loader), large_(large) {}
    DocumentHold(DocumentHold &&other) noexcept : loader_(std::exchange(other.loader_, nullptr)), large_(other.large_)
    {
    }
    DocumentHold &operator=(DocumentHold &&other) noexcept;
    ~DocumentHold();

private:
    ILoader *loader_ = nullptr;
    bool large_ = false;
};

// A Scintilla document filled away from the view, so that the text the view
// shows stays whole until the new one is complete: a load that fails
// half-way leaves nothing of itself behind. It is made by Scintilla's loader
// with its whole room at once and filled with no view watching it, so that
// no piece raises a notification; an editor of its own that is never shown
// sets its code page and reads it back.
//
// Filled `aside`, the room is made and the pieces go in on a thread of
// their own (see FillThread), and whenever the caller has to wait for them
// the function given is called every few milliseconds; it may throw, and the
// document is then let go of without waiting for the step under way.
class DetachedDocument {
public:
    // Room for `sizeHint` bytes is made at once. Throws std::bad_alloc when
    // Scintilla cannot have it. `smallLimit`: what a small document may hold
    // here (less in tests).
    DetachedDocument(int documentOptions, std::int64_t sizeHint, std::int64_t smallLimit = SmallDocumentBytes,
                     std::optional<FillThread::Waiting> aside = std::nullopt);
    ~DetachedDocument();
    DetachedDocument(const DetachedDocument &) = delete;
    DetachedDocument &operator=(const DetachedDocument &) = delete;

    // Throws std::bad_alloc when Scintilla could not hold the bytes (filled
    // aside: these or earlier ones). A small document that would pass its
    // limit becomes a large one first.
    void append(QByteArrayView utf8);
    // Filled aside: waits until every piece is in.
    void settle() const;
    std::int64_t length() const { return length_; }
    // Before the first display break goes in; `moreRoom`: bytes of room
    // the breaks will need, made then, only for a text that has them.
    void allowRows(std::int64_t moreRoom = 0);
    bool rows() const { return rows_; }
    bool large() const { return isLarge(options_); }
    // `count` bytes from `at`, contiguous, valid until the next append.
    const char *bytes(std::int64_t at, std::int64_t count) const;

    // Makes the document the one `view` shows, with an empty history and
    // undo collection on; the view lets go of its old one. Once only. The
    // hold keeps it until the view has moved on to another.
    [[nodiscard]] DocumentHold showIn(QsciScintillaBase &view);

    // Moves the text `view` shows, unchanged, into a large document with
    // room for `room` bytes, keeping the selection and the first line shown;
    // the undo history stays behind. `inUndoStep`: an undo step under way
    // goes on in the new document.
    // Documents stopped while their fill thread was at work, not let go of
    // yet: they go once its step ends and the events run.
    static int beingLetGo();

    [[nodiscard]] static DocumentHold moveToLarge(QsciScintillaBase &view, std::int64_t room, bool inUndoStep);

private:
    void make(std::int64_t room);
    void allocate();
    // `shown`: a view holds the document too.
    void let(bool shown = false);
    void moveToLarge(std::int64_t needed);
    void *document() const;
    void attach() const;
    void detach() const;

    int options_;
    std::int64_t smallLimit_;
    std::int64_t length_ = 0;
    std::int64_t room_ = 0;
    bool rows_ = false;
    std::unique_ptr<FillThread> fill_;
    std::unique_ptr<QsciScintillaBase> editor_;
    ILoader *loader_ = nullptr;
    mutable bool attached_ = false;
};

} // namespace vell
