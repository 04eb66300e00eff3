#pragma once

#include <QString>

namespace vell {

// The handlers of the search dialog edrech's buttons, given its text box's
// text. The dialog on screen calls one and closes.
class SearchDialogHandlers {
public:
    virtual ~SearchDialogHandlers() = default;
    virtual void Cde_Ok_Click(const QString &texte1) = 0;
    virtual void cde_annul_Click() = 0;
};

// The handlers of the replace dialog edrempl: its load before it is drawn,
// its check box, and its buttons, given its two text boxes' texts.
class ReplaceDialogHandlers {
public:
    virtual ~ReplaceDialogHandlers() = default;
    virtual void Form_Load() = 0;
    virtual void Coche1_Click(bool ticked) = 0;
    virtual void cde_verif_Click(const QString &texte1, const QString &texte2) = 0;
    virtual void cde_tout_Click(const QString &texte1, const QString &texte2) = 0;
    virtual void cde_annul_Click() = 0;
};

} // namespace vell
