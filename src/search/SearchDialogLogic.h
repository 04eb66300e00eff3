#pragma once

#include <QString>

namespace vell {

struct EditorState;

// The behaviour of the search dialog. The window on screen calls these
// with its boxes' texts and closes once unloaded() is true.
class edrech {
public:
    explicit edrech(EditorState &state) : state_(state) {}

    void Cde_Ok_Click(const QString &texte1);
    void cde_annul_Click();
    bool unloaded() const { return unloaded_; }

private:
    EditorState &state_;
    bool unloaded_ = false;
};

// The behaviour of the replace dialog.
class edrempl {
public:
    explicit edrempl(EditorState &state) : state_(state) {}

    void Form_Load();
    void Coche1_Click(bool ticked);
    void cde_verif_Click(const QString &texte1, const QString &texte2);
    void cde_tout_Click(const QString &texte1, const QString &texte2);
    void cde_annul_Click();
    bool unloaded() const { return unloaded_; }

private:
    EditorState &state_;
    bool unloaded_ = false;
};

} // namespace vell
