#include "editor/Editeur.h"

#include "platform/MessageBox.h"
#include "search/Matcher.h"
#include "search/SearchTexts.h"

namespace vell {

// Both commands ignore case whatever the replace dialog's box says. The
// text is searched in place from the start position on, never copied or
// upper-cased whole.

void Editeur::M24_Click()
{
    platform().window.showSearchDialog();
    if (state_.DialogAccepted == 0)
        return;
    state_.MatchPos = findInText(Texte1(), state_.SearchText, 1, CaseMode::IgnoreCase);
    if (state_.MatchPos != 0) {
        Texte1().setSelStart(state_.MatchPos - 1);
        Texte1().setSelLength(state_.SearchText.size());
    } else {
        platform().messageBox.show(searchtext::NotFound, msgbox::OkExclamation, AppTitle);
    }
}

void Editeur::M25_Click()
{
    state_.MatchPos = findInText(Texte1(), state_.SearchText, state_.MatchPos + 1, CaseMode::IgnoreCase);
    if (state_.MatchPos != 0) {
        Texte1().setSelStart(state_.MatchPos - 1);
        Texte1().setSelLength(state_.SearchText.size());
    } else {
        platform().messageBox.show(searchtext::SearchFinished, msgbox::OkExclamation, AppTitle);
    }
}

} // namespace vell
