#pragma once

#include <QDialog>

namespace vell {

// EDaprop: closes through its button only.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace vell
