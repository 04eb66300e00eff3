#pragma once

#include "search/SearchDialogLogic.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vell {

struct EditorState;

// edrech and edrempl, shown modally; their buttons leave their results in
// the state and destroy the dialog.
void runSearchDialog(QWidget *parent, EditorState &state);
void runReplaceDialog(QWidget *parent, EditorState &state);

// The search dialog on screen. Only its buttons close it: Enter, Escape
// and close requests do nothing.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    SearchDialog(QWidget *parent, EditorState &state);
    void reject() override {}

    QLabel *Etiquette1;
    QLineEdit *Texte1;
    QPushButton *Cde_Ok;
    QPushButton *cde_annul;

private:
    edrech logic_;
};

// The replace dialog on screen, by the same rules.
class ReplaceDialog : public QDialog {
    Q_OBJECT
public:
    ReplaceDialog(QWidget *parent, EditorState &state);
    void reject() override {}

    QLabel *Etiquette1;
    QLineEdit *Texte1;
    QLabel *Etiquette2;
    QLineEdit *Texte2;
    QCheckBox *Coche1;
    QPushButton *cde_verif;
    QPushButton *cde_tout;
    QPushButton *cde_annul;

private:
    edrempl logic_;
};

} // namespace vell
