#include "platform/qt/DetachedDocument.h"

#include <Qsci/qsciscintillabase.h>

#include <new>

namespace vell {

namespace {
using Sci = QsciScintillaBase;
} // namespace

DetachedDocument::DetachedDocument(int documentOptions, std::int64_t sizeHint) : editor_(new QsciScintillaBase)
{
    const long document = editor_->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0, documentOptions);
    if (document == 0)
        throw std::bad_alloc();
    editor_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, reinterpret_cast<void *>(document));
    editor_->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<void *>(document));
    // Nobody listens to this editor: QScintilla's own accessibility code
    // would otherwise count the text from its start at every piece.
    editor_->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0);
    editor_->SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    editor_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0);
    // One byte over: Scintilla grows its buffer, copying the whole text,
    // when an insertion would fill it exactly.
    if (sizeHint > 0)
        editor_->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(sizeHint + 1));
    checkStatus();
}

DetachedDocument::~DetachedDocument() = default;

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
