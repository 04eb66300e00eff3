#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vell {

// The font dialog: family, style and size, fractional sizes included
// (QFontDialog only knows whole points). Offers every font the screen has,
// or only those that write the Latin script.
class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(bool latinOnly, QWidget *parent = nullptr);

    void setCurrentFont(const QString &family, double points, bool bold, bool italic);
    QString family() const;
    // 0 while the size typed is not a size.
    double pointSize() const;
    bool bold() const;
    bool italic() const;

    // "10,5" and "10.5" alike; 0 for anything that is no size from 1 to 1638.
    static double parseSize(const QString &text);

private:
    void familyTyped(const QString &text);
    void familyPicked();
    void sizeTyped(const QString &text);
    void sizePicked();
    void updateSizes();
    void updateSample();

    QLineEdit *familyEdit_;
    QListWidget *familyList_;
    QListWidget *styleList_;
    QLineEdit *sizeEdit_;
    QListWidget *sizeList_;
    QLabel *sample_;
    QPushButton *ok_;
};

} // namespace vell
