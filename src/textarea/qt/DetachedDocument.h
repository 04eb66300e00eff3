#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <limits>
#include <memory>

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

// A Scintilla document filled away from the view, so that the text the view
// shows stays whole until the new one is complete: a load that fails
// half-way leaves nothing of itself behind. It is made by Scintilla's loader
// with its whole room at once and filled with no view watching it, so that
// no piece raises a notification; an editor of its own that is never shown
// sets its code page and reads it back.
class DetachedDocument {
public:
    // Room for `sizeHint` bytes is made at once. Throws std::bad_alloc when
    // Scintilla cannot have it. `smallLimit`: what a small document may hold
    // here (less in tests).
    DetachedDocument(int documentOptions, std::int64_t sizeHint, std::int64_t smallLimit = SmallDocumentBytes);
    ~DetachedDocument();
    DetachedDocument(const DetachedDocument &) = delete;
    DetachedDocument &operator=(const DetachedDocument &) = delete;

    // Throws std::bad_alloc when Scintilla could not hold the bytes. A small
    // document that would pass its limit becomes a large one first.
    void append(QByteArrayView utf8);
    std::int64_t length() const { return length_; }
    // Before the first display break goes in; `moreRoom`: bytes of room
    // the breaks will need, made then, only for a text that has them.
    void allowRows(std::int64_t moreRoom = 0);
    bool rows() const { return rows_; }
    bool large() const { return isLarge(options_); }
    // `count` bytes from `at`, contiguous, valid until the next append.
    const char *bytes(std::int64_t at, std::int64_t count) const;

    // Makes the document the one `view` shows, with an empty history and
    // undo collection on; the view lets go of its old one. Once only.
    void showIn(QsciScintillaBase &view);

    // Moves the text `view` shows, unchanged, into a large document with
    // room for `room` bytes, keeping the selection and the first line shown;
    // the undo history stays behind. `inUndoStep`: an undo step under way
    // goes on in the new document.
    static void moveToLarge(QsciScintillaBase &view, std::int64_t room, bool inUndoStep);

private:
    void make(std::int64_t room);
    void let();
    void moveToLarge(std::int64_t needed);
    void *document() const;
    void attach() const;
    void detach() const;

    int options_;
    std::int64_t smallLimit_;
    std::int64_t length_ = 0;
    std::int64_t room_ = 0;
    bool rows_ = false;
    std::unique_ptr<QsciScintillaBase> editor_;
    ILoader *loader_ = nullptr;
    mutable bool attached_ = false;
};

} // namespace vell
