/*
 * Turns each dialog button into texts and flags in the shared state, which the find and replace
 * commands read after showing the dialog.
 */
#include "search/SearchDialogLogic.h"

#include "shared/EditorState.h"

namespace vell {

// The texts are taken as typed: no trimming, empty texts accepted.

void edrech::Cde_Ok_Click(const QString &texte1)
{
    state_.SearchText = texte1;
    state_.DialogAccepted = 1;
    unloaded_ = true;
}

void edrech::cde_annul_Click()
{
    // SearchText is kept, so find next still looks for the earlier text.
    state_.DialogAccepted = 0;
    unloaded_ = true;
}

void edrempl::Form_Load()
{
    state_.CaseSensitive = 0;
}

void edrempl::Coche1_Click(bool ticked)
{
    state_.CaseSensitive = ticked ? -1 : 0;
}

void edrempl::cde_verif_Click(const QString &texte1, const QString &texte2)
{
    state_.SearchText = texte1;
    state_.ReplaceText = texte2;
    state_.DialogAccepted = 1;
    state_.ReplaceAccepted = 1;
    unloaded_ = true;
}

void edrempl::cde_tout_Click(const QString &texte1, const QString &texte2)
{
    state_.SearchText = texte1;
    state_.ReplaceText = texte2;
    // With ReplaceAccepted at 1, a 0 here makes ReplaceLoop replace all remaining matches without
    // showing the confirmation panel.
    state_.DialogAccepted = 0;
    state_.ReplaceAccepted = 1;
    unloaded_ = true;
}

void edrempl::cde_annul_Click()
{
    // replace() then returns before it resets MatchPos or fills the clipboard.
    state_.ReplaceAccepted = 0;
    unloaded_ = true;
}

} // namespace vell
