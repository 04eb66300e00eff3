#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <memory>

class QsciScintillaBase;

namespace vell {

// A Scintilla document filled away from the view, so that the text the view
// shows stays whole until the new one is complete: a load that fails
// half-way leaves nothing of itself behind. It is filled through an editor
// of its own that is never shown, because undo collection and the code page
// belong to the document and only an editor can set them.
class DetachedDocument {
public:
    // Room for `sizeHint` bytes is made at once. Throws std::bad_alloc when
    // Scintilla cannot have it.
    DetachedDocument(int documentOptions, std::int64_t sizeHint);
    ~DetachedDocument();
    DetachedDocument(const DetachedDocument &) = delete;
    DetachedDocument &operator=(const DetachedDocument &) = delete;

    // Throws std::bad_alloc when Scintilla could not hold the bytes.
    void append(QByteArrayView utf8);
    std::int64_t length() const;
    // `count` bytes from `at`, contiguous, valid until the next append.
    const char *bytes(std::int64_t at, std::int64_t count) const;

    // Makes the document the one `view` shows, with an empty history and
    // undo collection on; the view lets go of its old one.
    void showIn(QsciScintillaBase &view);

private:
    void checkStatus();

    std::unique_ptr<QsciScintillaBase> editor_;
};

} // namespace vell
