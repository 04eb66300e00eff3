#include "textarea/qt/DetachedDocument.h"

#include "textarea/qt/ScintillaLoader.h"

#include <Qsci/qsciscintillabase.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace vell {

namespace {
using Sci = QsciScintillaBase;
constexpr std::int64_t EditingRoom = std::int64_t(1) << 20;
// Filters out every event of the editor it belongs to.
class NoEvents : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *) override { return true; }
};

// The fill thread makes room through the editor while the event thread
// runs events: nothing may reach the editor meanwhile, which is never
// shown and needs none.
void keepAway(QsciScintillaBase &editor)
{
    editor.installEventFilter(new NoEvents(&editor));
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        QObject::disconnect(clipboard, nullptr, &editor, nullptr);
}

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

DetachedDocument::DetachedDocument(int documentOptions, std::int64_t sizeHint, std::int64_t smallLimit,
                                   std::optional<FillThread::Waiting> aside)
    : options_(documentOptions), smallLimit_(smallLimit)
{
    if (!large() && sizeHint > smallLimit_)
        options_ |= Sci::SC_DOCUMENTOPTION_TEXT_LARGE;
    if (aside) {
        try {
            fill_ = std::make_unique<FillThread>(std::move(*aside));
        } catch (const std::system_error &) {
            // No thread to be had: filled here, then.
        }
    }
    make(sizeHint);
}

DetachedDocument::~DetachedDocument()
{
    let();
}

namespace {

constexpr std::int64_t LetGoAside = std::int64_t(64) << 20;
std::atomic<int> lettingGo{0};

// The loader's hold on a document nobody else holds any more: a large one
// goes on a thread of its own, as the system takes a tenth of a second a
// gigabyte to take its memory back, and the user who stopped the load is
// answered at once.
void release(ILoader *loader, bool aside)
{
    if (aside) {
        try {
            std::thread([loader] { loader->Release(); }).detach();
            return;
        } catch (const std::system_error &) {
            // No thread to be had: here, then.
        }
    }
    loader->Release();
}

} // namespace

int DetachedDocument::beingLetGo()
{
    return lettingGo;
}

DocumentHold &DocumentHold::operator=(DocumentHold &&other) noexcept
{
    if (this != &other) {
        DocumentHold gone(std::move(*this));
        loader_ = std::exchange(other.loader_, nullptr);
        large_ = other.large_;
    }
    return *this;
}

DocumentHold::~DocumentHold()
{
    if (loader_)
        release(loader_, large_);
}

// The editor lets go of the document first: it holds a reference of its own.
// A document never shown (a load stopped or failed) then belongs to nobody
// else.
void DetachedDocument::let(bool shown)
{
    ILoader *loader = std::exchange(loader_, nullptr);
    const bool aside = !shown && room_ >= LetGoAside;
    attached_ = false;
    if (fill_ && !fill_->idle()) {
        // A step under way holds the editor and the loader: they go once it
        // has ended, the editor on the event thread where it was made.
        QsciScintillaBase *editor = editor_.release();
        ++lettingGo;
        fill_->abandon([editor, loader, aside] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [editor, loader, aside] {
                    editor->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, static_cast<void *>(nullptr));
                    delete editor;
                    if (loader)
                        release(loader, aside);
                    --lettingGo;
                },
                Qt::QueuedConnection);
        });
        fill_.reset();
        return;
    }
    fill_.reset();
    editor_.reset();
    if (loader)
        release(loader, aside);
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
        if (fill_)
            keepAway(*editor_);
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
        allocate();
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
        allocate();
    }
}

// With the document shown in the editor; it stays there until the room is
// made. Aside, the next call that needs the editor waits for it.
void DetachedDocument::allocate()
{
    if (room_ <= 0)
        return;
    if (fill_)
        fill_->allocate(editor_.get(), room_);
    else
        editor_->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(room_));
}

void DetachedDocument::settle() const
{
    if (fill_)
        fill_->settle();
}

void *DetachedDocument::document() const
{
    return loader_->ConvertToDocument();
}

// The editor shows the document to read it; while it does, each piece added
// would notify it.
void DetachedDocument::attach() const
{
    settle();
    if (!attached_) {
        editor_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, document());
        attached_ = true;
    }
}

void DetachedDocument::detach() const
{
    if (attached_) {
        settle();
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
    if (fill_)
        fill_->add(loader_, utf8);
    else if (loader_->AddData(utf8.data(), utf8.size()) != Sci::SC_STATUS_OK)
        throw std::bad_alloc();
    length_ += utf8.size();
}

// More than the size hint said: the text so far moves into a large
// document, with the room Scintilla would have made for it.
void DetachedDocument::moveToLarge(std::int64_t needed)
{
    settle();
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
        settle();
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

DocumentHold DetachedDocument::showIn(QsciScintillaBase &view)
{
    settle();
    detach();
    view.SendScintilla(Sci::SCI_SETDOCPOINTER, 0, document());
    // The loader's own reference goes to the hold.
    DocumentHold hold(std::exchange(loader_, nullptr), room_ >= LetGoAside);
    let(true);
    view.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1);
    view.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    return hold;
}

DocumentHold DetachedDocument::moveToLarge(QsciScintillaBase &view, std::int64_t room, bool inUndoStep)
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
    DocumentHold hold = large.showIn(view);
    if (inUndoStep)
        view.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    view.SendScintilla(Sci::SCI_SETSEL, anchor, caret);
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, firstLine);
    return hold;
}

} // namespace vell
