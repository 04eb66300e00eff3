#pragma once

#include "platform/SearchDialogHandlers.h"

#include <QString>

namespace vell {

struct EditorState;

// The behaviour of the search dialog: its buttons leave their results in
// the state. One for each showing.
class edrech : public SearchDialogHandlers {
public:
    explicit edrech(EditorState &state) : state_(state) {}

    void Cde_Ok_Click(const QString &texte1) override;
    void cde_annul_Click() override;
    bool unloaded() const { return unloaded_; }

private:
    EditorState &state_;
    bool unloaded_ = false;
};

// The behaviour of the replace dialog, by the same rules.
class edrempl : public ReplaceDialogHandlers {
public:
    explicit edrempl(EditorState &state) : state_(state) {}

    void Form_Load() override;
    void Coche1_Click(bool ticked) override;
    void cde_verif_Click(const QString &texte1, const QString &texte2) override;
    void cde_tout_Click(const QString &texte1, const QString &texte2) override;
    void cde_annul_Click() override;
    bool unloaded() const { return unloaded_; }

private:
    EditorState &state_;
    bool unloaded_ = false;
};

} // namespace vell
