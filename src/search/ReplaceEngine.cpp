#include "editor/Editeur.h"

#include "platform/Clipboard.h"
#include "platform/MessageBox.h"
#include "search/Matcher.h"
#include "search/ReplaceAll.h"
#include "search/SearchTexts.h"

namespace vell {

namespace {

// Read at each pass: the search dialog or a new replace command may change
// it while the panel waits.
CaseMode passMode(const EditorState &state)
{
    return state.CaseSensitive == 0 ? CaseMode::IgnoreCase : CaseMode::Exact;
}

// Replace all, from the match at `matchPos` to the pass that finds nothing.
// Read whole and searched anew at every pass, a text with a million
// matches would take hours; the passes are computed over one copy instead
// and the text area gets one edit, one undo step, with the same result.
// Nothing can change the clipboard, the flags or the sought text between
// the passes: no event runs until the final message.
void replaceRemainingPasses(const Platform &platform, EditorState &state, const MainWindowFields &fields,
                            std::int64_t matchPos)
{
    TextControl &text = platform.text;
    // The text before the match is never looked at again.
    const std::int64_t first = matchPos - 1;
    QString rest;
    rest.reserve(qsizetype(text.length() - first));
    text.readText(first, text.length(), [&](QStringView piece) { rest.append(piece); });
    const QString replacement = platform.clipboard.getText();
    const ReplaceAllPlan plan = planReplaceAll(rest, state.SearchText, replacement, passMode(state), 0);
    // Only the span from the first change to the last is rewritten, however
    // long the text.
    if (QStringView(rest).mid(plan.from, plan.to - plan.from) != plan.span) {
        text.setSelStart(first + plan.from);
        text.setSelLength(plan.to - plan.from);
        text.setSelText(plan.span);
    }
    text.setSelStart(first + plan.caret);
    state.Modified = 1;
    state.MatchPos = 0;
    platform.messageBox.show(fields.EndMessage, msgbox::OkExclamation, AppTitle);
}

} // namespace

void Editeur::M26_Click()
{
    platform().window.showReplaceDialog();
    if (state_.ReplaceAccepted != 1)
        return;
    state_.MatchPos = 0;
    fields_.EndMessage = searchtext::NotFound;
    platform().clipboard.setText(state_.ReplaceText);
    ReplaceLoop();
}

void Editeur::ReplaceLoop()
{
    const std::int64_t p = findInText(Texte1(), state_.SearchText, state_.MatchPos + 1, passMode(state_));
    state_.MatchPos = p;
    if (p == 0) {
        platform().messageBox.show(fields_.EndMessage, msgbox::OkExclamation, AppTitle);
        return;
    }
    Texte1().setSelStart(p - 1);
    Texte1().setSelLength(state_.SearchText.size());
    fields_.EndMessage = searchtext::ReplaceFinished;
    if (state_.DialogAccepted != 0) {
        MovableControl &panel = platform().window.confirmPanel();
        panel.setVisible(true);
        panel.bringToFront();
        return;
    }
    replaceRemainingPasses(platform(), state_, fields_, p);
}

void Editeur::Cde_Oui_Click()
{
    Texte1().setSelText(platform().clipboard.getText());
    state_.Modified = 1;
    platform().window.confirmPanel().setVisible(false);
    ReplaceLoop();
}

void Editeur::Cde_Non_Click()
{
    platform().window.confirmPanel().setVisible(false);
    ReplaceLoop();
}

void Editeur::Cde_Annul_Click()
{
    platform().window.confirmPanel().setVisible(false);
}

void Editeur::Image1_MouseDown(double xTwips, double yTwips)
{
    platform().window.confirmPanel().beginDrag();
    fields_.DragX = float(xTwips);
    fields_.DragY = float(yTwips);
}

void Editeur::SSPanel2_MouseDown(double xTwips, double yTwips)
{
    platform().window.confirmPanel().beginDrag();
    fields_.DragX = float(xTwips);
    fields_.DragY = float(yTwips);
}

void Editeur::textDragDrop(int draggedControl, double xTwips, double yTwips)
{
    // The panel is the only control that is ever dragged.
    if (draggedControl != control::Image1)
        return;
    MovableControl &panel = platform().window.confirmPanel();
    panel.setVisible(false);
    panel.move(xTwips - fields_.DragX, yTwips - fields_.DragY);
    panel.setVisible(true);
    panel.bringToFront();
}

} // namespace vell
