#include "search/FindCommands.h"

#include "platform/MainWindowView.h"
#include "platform/MessageBox.h"
#include "platform/TextControl.h"
#include "search/Matcher.h"
#include "search/SearchDialogLogic.h"
#include "search/SearchTexts.h"
#include "shared/EditorState.h"
#include "shared/Title.h"

namespace vell {

void FindCommands::find()
{
    edrech dialog(state_);
    window_.showSearchDialog(dialog);
    if (state_.DialogAccepted == 0)
        return;
    state_.MatchPos = findInText(text_, state_.SearchText, 1, CaseMode::IgnoreCase);
    if (state_.MatchPos != 0) {
        text_.setSelStart(state_.MatchPos - 1);
        text_.setSelLength(state_.SearchText.size());
    } else {
        messageBox_.show(searchtext::NotFound, msgbox::OkExclamation, AppTitle);
    }
}

void FindCommands::findNext()
{
    state_.MatchPos = findInText(text_, state_.SearchText, state_.MatchPos + 1, CaseMode::IgnoreCase);
    if (state_.MatchPos != 0) {
        text_.setSelStart(state_.MatchPos - 1);
        text_.setSelLength(state_.SearchText.size());
    } else {
        messageBox_.show(searchtext::SearchFinished, msgbox::OkExclamation, AppTitle);
    }
}

} // namespace vell
