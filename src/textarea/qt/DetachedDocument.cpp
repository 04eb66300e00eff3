#include "textarea/qt/DetachedDocument.h"

#include <Qsci/qsciscintillabase.h>

#include <exception>
#include <new>
#include <utility>

// Scintilla's interface for filling a document that no view shows (its
// ILoader.h, which Debian does not install): three virtual functions, in
// this order. Outside any namespace, as Scintilla declares it.
class ILoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

namespace vell {

namespace {
using Sci = QsciScintillaBase;
constexpr std::int64_t EditingRoom = std::int64_t(1) << 20;
} // namespace

int documentOptionsFor(std::int64_t bytes)
{
    return Sci::SC_DOCUMENTOPTION_STYLES_NONE | (bytes > LargeTextBytes ? Sci::SC_DOCUMENTOPTION_TEXT_LARGE : 0);
}

bool isLarge(int documentOptions)
{
    return documentOptions & Sci::SC_DOCUMENTOPTION_TEXT_LARGE;
}

void allowUnicodeLineEnds(QsciScintillaBase &editor)
{
    editor.SendScintilla(Sci::SCI_SETLEXER, Sci::SCLEX_CPP);
    editor.SendScintilla(Sci::SCI_SETLINEENDTYPESALLOWED, Sci::SC_LINE_END_TYPE_UNICODE);
    editor.SendScintilla(Sci::SCI_SETLEXER, Sci::SCLEX_CONTAINER);
}

bool unicodeLineEnds(const QsciScintillaBase &editor)
{
    return editor.SendScintilla(Sci::SCI_GETLINEENDTYPESACTIVE) & Sci::SC_LINE_END_TYPE_UNICODE;
}

DetachedDocument::DetachedDocument(int documentOptions, std::int64_t sizeHint, std::int64_t smallLimit)
    : options_(documentOptions), smallLimit_(smallLimit)
{
    if (!large() && sizeHint > smallLimit_)
        options_ |= Sci::SC_DOCUMENTOPTION_TEXT_LARGE;
    make(sizeHint);
}

DetachedDocument::~DetachedDocument()
{
    let();
}

// The editor lets go of the document first: it holds a reference of its own.
void DetachedDocument::let()
{
    editor_.reset();
    attached_ = false;
    if (ILoader *loader = std::exchange(loader_, nullptr))
        loader->Release();
}

// Scintilla's loader: a document with no view, so that each piece goes in
// without a notification, and undo collection off. Its room is made at once
// (zero-filled, so exactly what the text needs), through the editor rather
// than by the loader's own message, which would lose its document when the
// room cannot be had.
void DetachedDocument::make(std::int64_t room)
{
    try {
        editor_ = std::make_unique<QsciScintillaBase>();
        // Nobody listens to this editor: QScintilla's own accessibility code
        // would otherwise count the text from its start at every piece.
        editor_->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0);
        const long made = editor_->SendScintilla(Sci::SCI_CREATELOADER, 0, long(options_));
        if (made == 0)
            throw std::bad_alloc();
        loader_ = reinterpret_cast<ILoader *>(made);
        length_ = 0;
        attach();
        // UTF-8 while the document is empty: set on a full text, it would go
        // over every line again.
        editor_->SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
        if (rows_)
            allowUnicodeLineEnds(*editor_);
        // Scintilla grows its buffer by a sixth, copying the whole text, when
        // an insertion would fill it: the room left over spares the first
        // edits after the load that.
        room_ = room > 0 ? room + EditingRoom : 0;
        if (room_ > 0)
            editor_->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(room_));
        detach();
    } catch (const std::exception &) {
        // A room too large for a vector is as much a shortage as one the
        // system refuses.
        let();
        throw std::bad_alloc();
    }
}

void DetachedDocument::allowRows(std::int64_t moreRoom)
{
    if (rows_)
        return;
    attach();
    allowUnicodeLineEnds(*editor_);
    rows_ = true;
    if (room_ > 0 && moreRoom > 0) {
        room_ += moreRoom;
        editor_->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(room_));
    }
}

void *DetachedDocument::document() const
{
    return loader_->ConvertToDocument();
}

// The editor shows the document to read it; while it does, each piece added
// would notify it.
void DetachedDocument::attach() const
{
    if (!attached_) {
        editor_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, document());
        attached_ = true;
    }
}

void DetachedDocument::detach() const
{
    if (attached_) {
        editor_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, static_cast<void *>(nullptr));
        attached_ = false;
    }
}

void DetachedDocument::append(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    if (!large() && length_ + utf8.size() > smallLimit_)
        moveToLarge(length_ + utf8.size());
    detach();
    if (loader_->AddData(utf8.data(), utf8.size()) != Sci::SC_STATUS_OK)
        throw std::bad_alloc();
    length_ += utf8.size();
}

// More than the size hint said: the text so far moves into a large
// document, with the room Scintilla would have made for it.
void DetachedDocument::moveToLarge(std::int64_t needed)
{
    std::unique_ptr<QsciScintillaBase> smallEditor = std::move(editor_);
    ILoader *small = std::exchange(loader_, nullptr);
    const std::int64_t had = length_;
    const int smallOptions = std::exchange(options_, options_ | Sci::SC_DOCUMENTOPTION_TEXT_LARGE);
    const bool wasAttached = std::exchange(attached_, false);
    auto dropSmall = [&] {
        smallEditor.reset();
        small->Release();
    };
    try {
        make(needed / 6 * 7);
    } catch (...) {
        let();
        editor_ = std::move(smallEditor);
        loader_ = small;
        options_ = smallOptions;
        attached_ = wasAttached;
        length_ = had;
        throw;
    }
    if (had > 0) {
        smallEditor->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, small->ConvertToDocument());
        const auto *text =
            reinterpret_cast<const char *>(smallEditor->SendScintilla(Sci::SCI_GETRANGEPOINTER, 0, long(had)));
        const int status = loader_->AddData(text, had);
        if (status != Sci::SC_STATUS_OK) {
            dropSmall();
            throw std::bad_alloc();
        }
        length_ = had;
    }
    dropSmall();
}

const char *DetachedDocument::bytes(std::int64_t at, std::int64_t count) const
{
    attach();
    return reinterpret_cast<const char *>(editor_->SendScintilla(Sci::SCI_GETRANGEPOINTER, at, count));
}

void DetachedDocument::showIn(QsciScintillaBase &view)
{
    detach();
    view.SendScintilla(Sci::SCI_SETDOCPOINTER, 0, document());
    // The view holds the document now; the loader's own reference goes.
    let();
    view.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1);
    view.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
}

void DetachedDocument::moveToLarge(QsciScintillaBase &view, std::int64_t room, bool inUndoStep)
{
    using Sci = QsciScintillaBase;
    const std::int64_t length = view.SendScintilla(Sci::SCI_GETLENGTH);
    DetachedDocument large(documentOptionsFor(LargeTextBytes + 1), room);
    if (unicodeLineEnds(view))
        large.allowRows();
    const auto *text = reinterpret_cast<const char *>(view.SendScintilla(Sci::SCI_GETRANGEPOINTER, 0, length));
    large.append(QByteArrayView(text, length));
    const long anchor = view.SendScintilla(Sci::SCI_GETANCHOR);
    const long caret = view.SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long firstLine = view.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    if (inUndoStep)
        view.SendScintilla(Sci::SCI_ENDUNDOACTION);
    large.showIn(view);
    if (inUndoStep)
        view.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    view.SendScintilla(Sci::SCI_SETSEL, anchor, caret);
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, firstLine);
}

} // namespace vell
