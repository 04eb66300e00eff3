#pragma once

#include "platform/SearchDialogHandlers.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vell {

// edrech and edrempl, shown modally; each button calls its handler and
// destroys the dialog.
void runSearchDialog(QWidget *parent, SearchDialogHandlers &handlers);
void runReplaceDialog(QWidget *parent, ReplaceDialogHandlers &handlers);

// The search dialog on screen. Only its buttons close it: Enter, Escape
// and close requests do nothing.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    SearchDialog(QWidget *parent, SearchDialogHandlers &handlers);
    void reject() override {}

    QLabel *Etiquette1;
    QLineEdit *Texte1;
    QPushButton *Cde_Ok;
    QPushButton *cde_annul;

private:
    SearchDialogHandlers &handlers_;
};

// The replace dialog on screen, by the same rules.
class ReplaceDialog : public QDialog {
    Q_OBJECT
public:
    ReplaceDialog(QWidget *parent, ReplaceDialogHandlers &handlers);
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
    ReplaceDialogHandlers &handlers_;
};

} // namespace vell
