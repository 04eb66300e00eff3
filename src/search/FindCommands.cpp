/*
 * Searches the text from a start position and selects the match, or reports that there is none.
 * MatchPos in the shared state carries the result between commands: 1-based, 0 for no match.
 */
#include "search/FindCommands.h"

#include "platform/MainWindowView.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/TextControl.h"
#include "platform/WorkProgress.h"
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
    if (look(1) && state_.MatchPos == 0)
        messageBox_.show(searchtext::NotFound, msgbox::OkExclamation, AppTitle);
}

void FindCommands::findNext()
{
    // A failed search leaves MatchPos at 0, so the next one starts over at 1.
    if (look(state_.MatchPos + 1) && state_.MatchPos == 0)
        messageBox_.show(searchtext::SearchFinished, msgbox::OkExclamation, AppTitle);
}

bool FindCommands::look(std::int64_t start)
{
    const HourglassWhile busy(screen_);
    try {
        ProgressWhile shown(progress_, progresstext::Searching);
        // A stop throws before the assignment, so MatchPos keeps its old value.
        state_.MatchPos = findInText(text_, state_.SearchText, start, CaseMode::IgnoreCase, shown.tick());
    } catch (const WorkCancelled &) {
        return false;
    }
    if (state_.MatchPos != 0) {
        // The selection counts from 0: a match at 5 starts at 4.
        text_.setSelStart(state_.MatchPos - 1);
        text_.setSelLength(state_.SearchText.size());
    }
    // True even without a match; callers check MatchPos.
    return true;
}

} // namespace vell
