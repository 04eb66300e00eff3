#include "search/ReplaceEngine.h"

#include "platform/Clipboard.h"
#include "platform/MainWindowView.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/TextControl.h"
#include "platform/WorkProgress.h"
#include "search/Matcher.h"
#include "search/ReplaceAll.h"
#include "search/SearchDialogLogic.h"
#include "search/SearchTexts.h"
#include "shared/EditorState.h"
#include "shared/Title.h"

#include <algorithm>
#include <optional>

namespace vell {

namespace {

// Read at each pass: the search dialog or a new replace command may change
// it while the panel waits.
CaseMode passMode(const EditorState &state)
{
    return state.CaseSensitive == 0 ? CaseMode::IgnoreCase : CaseMode::Exact;
}

} // namespace

// Replace all, from the match at `matchPos` to the pass that finds nothing.
// Read whole and searched anew at every pass, a text with a million
// matches would take hours; the passes are computed over one copy instead
// and the text area gets one edit, one undo step, with the same result.
// Nothing can change the clipboard, the flags or the sought text between
// the passes: no event runs until the final message.
void ReplaceEngine::replaceRemainingPasses(std::int64_t matchPos, const Before &before)
{
    {
        const HourglassWhile busy(screen_);
        // The text before the match is never looked at again.
        const std::int64_t first = matchPos - 1;
        const std::int64_t length = text_.length();
        QString rest;
        std::optional<ReplaceAllPlan> planned;
        try {
            // Read, then planned, each half of the progress; the text is
            // only changed once both are done, so a stop leaves it whole.
            ProgressWhile shown(progress_, progresstext::Replacing);
            const std::int64_t units = std::max<std::int64_t>(length - first, 1);
            rest.reserve(qsizetype(length - first));
            constexpr std::int64_t Window = std::int64_t(8) << 20;
            for (std::int64_t from = first; from < length; from += Window) {
                shown.advance(from - first, 2 * units);
                text_.readText(from, std::min(length, from + Window), [&](QStringView piece) { rest.append(piece); });
            }
            const QString replacement = clipboard_.getText();
            planned = planReplaceAll(rest, state_.SearchText, replacement, passMode(state_), 0,
                                     [&](std::int64_t done, std::int64_t) { shown.advance(units + done, 2 * units); });
        } catch (const WorkCancelled &) {
            letGoAside(std::move(rest));
            text_.setSelStart(before.selStart);
            text_.setSelLength(before.selLength);
            state_.MatchPos = before.matchPos;
            return;
        }
        ReplaceAllPlan &plan = *planned;
        // Only the span from the first change to the last is rewritten,
        // however long the text.
        if (QStringView(rest).mid(plan.from, plan.to - plan.from) != plan.span) {
            text_.setSelStart(first + plan.from);
            text_.setSelLength(plan.to - plan.from);
            text_.setSelText(plan.span);
        }
        text_.setSelStart(first + plan.caret);
        letGoAside(std::move(rest));
        letGoAside(std::move(plan.span));
    }
    state_.Modified = 1;
    state_.MatchPos = 0;
    messageBox_.show(fields_.EndMessage, msgbox::OkExclamation, AppTitle);
}

void ReplaceEngine::replace()
{
    edrempl dialog(state_);
    window_.showReplaceDialog(dialog);
    if (state_.ReplaceAccepted != 1)
        return;
    state_.MatchPos = 0;
    fields_.EndMessage = searchtext::NotFound;
    clipboard_.setText(state_.ReplaceText);
    ReplaceLoop();
}

void ReplaceEngine::ReplaceLoop()
{
    std::int64_t p = 0;
    try {
        const HourglassWhile busy(screen_);
        // Replace all's first search is already part of it.
        ProgressWhile shown(progress_, state_.DialogAccepted != 0 ? progresstext::Searching : progresstext::Replacing);
        p = findInText(text_, state_.SearchText, state_.MatchPos + 1, passMode(state_), shown.tick());
    } catch (const WorkCancelled &) {
        return;
    }
    const Before before{text_.selStart(), text_.selLength(), state_.MatchPos};
    state_.MatchPos = p;
    if (p == 0) {
        messageBox_.show(fields_.EndMessage, msgbox::OkExclamation, AppTitle);
        return;
    }
    text_.setSelStart(p - 1);
    text_.setSelLength(state_.SearchText.size());
    fields_.EndMessage = searchtext::ReplaceFinished;
    if (state_.DialogAccepted != 0) {
        MovableControl &panel = window_.confirmPanel();
        panel.setVisible(true);
        panel.bringToFront();
        return;
    }
    replaceRemainingPasses(p, before);
}

void ReplaceEngine::replaceAndGoOn()
{
    text_.setSelText(clipboard_.getText());
    state_.Modified = 1;
    window_.confirmPanel().setVisible(false);
    ReplaceLoop();
}

void ReplaceEngine::skipAndGoOn()
{
    window_.confirmPanel().setVisible(false);
    ReplaceLoop();
}

void ReplaceEngine::stop()
{
    window_.confirmPanel().setVisible(false);
}

void ReplaceEngine::beginDrag(double xTwips, double yTwips)
{
    window_.confirmPanel().beginDrag();
    fields_.DragX = float(xTwips);
    fields_.DragY = float(yTwips);
}

void ReplaceEngine::drop(int draggedControl, double xTwips, double yTwips)
{
    // The panel is the only control that is ever dragged.
    if (draggedControl != control::Image1)
        return;
    MovableControl &panel = window_.confirmPanel();
    panel.setVisible(false);
    panel.move(xTwips - fields_.DragX, yTwips - fields_.DragY);
    panel.setVisible(true);
    panel.bringToFront();
}

} // namespace vell
