#include "platform/qt/DetachedDocument.h"

#include <Qsci/qsciscintillabase.h>

#include <new>
#include <utility>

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

DetachedDocument::~DetachedDocument() = default;

void DetachedDocument::make(std::int64_t room)
{
    editor_.reset(new QsciScintillaBase);
    const long document = editor_->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0, long(options_));
    if (document == 0)
        throw std::bad_alloc();
    editor_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, reinterpret_cast<void *>(document));
    editor_->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<void *>(document));
    // Nobody listens to this editor: QScintilla's own accessibility code
    // would otherwise count the text from its start at every piece.
    editor_->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0);
    editor_->SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    editor_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0);
    // Scintilla grows its buffer by a sixth, copying the whole text, when an
    // insertion would fill it: the room left over spares the load that, and
    // the first edits after it too.
    if (room > 0)
        editor_->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(room + EditingRoom));
    if (rows_)
        allowUnicodeLineEnds(*editor_);
    checkStatus();
}

void DetachedDocument::allowRows()
{
    if (!rows_)
        allowUnicodeLineEnds(*editor_);
    rows_ = true;
}

// Scintilla keeps a failed allocation to itself and goes on with the text
// cut short.
void DetachedDocument::checkStatus()
{
    if (editor_->SendScintilla(Sci::SCI_GETSTATUS) != Sci::SC_STATUS_OK)
        throw std::bad_alloc();
}

void DetachedDocument::append(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    const std::int64_t had = length();
    if (!large() && had + utf8.size() > smallLimit_) {
        // More than the size hint said: the text so far moves into a large
        // document, with the room Scintilla would have made for it.
        std::unique_ptr<QsciScintillaBase> small = std::move(editor_);
        const int smallOptions = std::exchange(options_, options_ | Sci::SC_DOCUMENTOPTION_TEXT_LARGE);
        try {
            make((had + utf8.size()) / 6 * 7);
        } catch (...) {
            editor_ = std::move(small);
            options_ = smallOptions;
            throw;
        }
        const auto *text = reinterpret_cast<const char *>(small->SendScintilla(Sci::SCI_GETRANGEPOINTER, 0, long(had)));
        editor_->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(had), const_cast<char *>(text));
        checkStatus();
    }
    editor_->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                           const_cast<char *>(utf8.data()));
    checkStatus();
}

std::int64_t DetachedDocument::length() const
{
    return editor_->SendScintilla(Sci::SCI_GETLENGTH);
}

const char *DetachedDocument::bytes(std::int64_t at, std::int64_t count) const
{
    return reinterpret_cast<const char *>(editor_->SendScintilla(Sci::SCI_GETRANGEPOINTER, at, count));
}

void DetachedDocument::showIn(QsciScintillaBase &view)
{
    editor_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1);
    editor_->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    const long document = editor_->SendScintilla(Sci::SCI_GETDOCPOINTER);
    view.SendScintilla(Sci::SCI_SETDOCPOINTER, 0, reinterpret_cast<void *>(document));
}

} // namespace vell
