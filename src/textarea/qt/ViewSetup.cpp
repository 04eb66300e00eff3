#include "textarea/qt/ViewSetup.h"

#include "textarea/core/DisplayRules.h"
#include "textarea/qt/DetachedDocument.h"

#include <Qsci/qsciscintilla.h>

namespace vell {

void setUpView(QsciScintilla &view)
{
    using Sci = QsciScintillaBase;
    const long document = view.SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL, long(documentOptionsFor(0)));
    view.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, reinterpret_cast<void *>(document));
    view.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, reinterpret_cast<void *>(document));
    view.setUtf8(true);
    // Without the after-change notifications QScintilla's accessibility code
    // never runs its count from the start of the text.
    view.SendScintilla(Sci::SCI_SETMODEVENTMASK, Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE);
    view.SendScintilla(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
    const char escape[] = {detail::EscapedNel, '\0'};
    view.SendScintilla(Sci::SCI_SETREPRESENTATION, escape, "NEL");
    // Rows of long lines stay laid out while they are on screen.
    view.SendScintilla(Sci::SCI_SETLAYOUTCACHE, Sci::SC_CACHE_PAGE);

    for (int margin = 0; margin <= 4; ++margin)
        view.setMarginWidth(margin, 0);
    view.SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1);
    view.SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
    view.setWrapMode(QsciScintilla::WrapNone);
    view.setEolVisibility(false);
    view.setWhitespaceVisibility(QsciScintilla::WsInvisible);
    view.setContextMenuPolicy(Qt::NoContextMenu);
    // QScintilla shows annotations, which nothing here makes: Scintilla
    // then walks every line of a document each time the view takes one
    // (77 ms a gigabyte of short lines).
    view.SendScintilla(Sci::SCI_ANNOTATIONSETVISIBLE, Sci::ANNOTATION_HIDDEN);
}

} // namespace vell
