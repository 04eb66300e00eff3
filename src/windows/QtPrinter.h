#pragma once

#include "platform/Printer.h"

#include <QFont>
#include <QPrinter>

#include <memory>

class QPainter;

namespace vell {

// The printer on a QPrinter that the program keeps for its whole run: the
// print and printer setup dialogs choose on this same object, so the next
// document goes where they said.
class QtPrinter : public Printer {
public:
    QtPrinter();
    ~QtPrinter() override;

    QPrinter &device() { return printer_; }

    void setFontName(const QString &name) override;
    void setFontBold(bool bold) override;
    void setFontSize(double points) override;
    void setFontItalic(bool italic) override;
    void printLine(const QString &text) override;
    void newPage() override;
    void endDoc() override;

private:
    void beginIfNeeded();
    void applyFont();
    void printOneLine(const QString &line);
    void breakPageIfNeeded(qreal lineHeight);
    [[noreturn]] void fail(const QString &what);
    void abandon();

    QPrinter printer_;
    QFont font_;
    std::unique_ptr<QPainter> painter_;
    QFont deviceFont_;
    qreal lineSpacing_ = 0;
    qreal tabStop_ = 0;
    qreal pageWidth_ = 0;
    qreal pageHeight_ = 0;
    qreal y_ = 0;
    // Something has been printed on the current page.
    bool pageUsed_ = false;
    // A NewPage waits for the next text, so that none is left empty at the end.
    bool newPagePending_ = false;
};

} // namespace vell
