/*
 * Prints text line by line on a QPrinter, wrapping it and breaking pages itself. The first
 * printLine opens a document, later ones continue it, and endDoc closes it; painter_ is non-null
 * exactly while a document is open. Font setters work at any time, since the font is applied again
 * when a document begins. A printing failure drops the document and throws PlatformError.
 */
#include "windows/QtPrinter.h"

#include "platform/PlatformError.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vell {

QtPrinter::QtPrinter() : printer_(QPrinter::HighResolution)
{
    // The job's title in the queue, and the name a print to a file proposes.
    printer_.setDocName(QStringLiteral("Vell Editor"));
}

QtPrinter::~QtPrinter()
{
    abandon();
}

void QtPrinter::setFontName(const QString &name)
{
    font_.setFamily(name);
    applyFont();
}

void QtPrinter::setFontBold(bool bold)
{
    font_.setBold(bold);
    applyFont();
}

void QtPrinter::setFontSize(double points)
{
    // Rejected before font_ changes, so the previous size stays in force; NaN and infinity are
    // refused too.
    if (!std::isfinite(points) || points <= 0)
        throw PlatformError(error::InvalidPropertyValue);
    font_.setPointSizeF(points);
    applyFont();
}

void QtPrinter::setFontItalic(bool italic)
{
    font_.setItalic(italic);
    applyFont();
}

void QtPrinter::applyFont()
{
    // With no document open only font_ changes; beginIfNeeded calls here again once there is a
    // painter.
    if (!painter_)
        return;
    // Bound to the printer, so that points are converted at its resolution and the metrics match
    // what is drawn.
    deviceFont_ = QFont(font_, &printer_);
    painter_->setFont(deviceFont_);
    const QFontMetricsF metrics(deviceFont_, &printer_);
    lineSpacing_ = metrics.lineSpacing();
    tabStop_ = 8 * metrics.horizontalAdvance(QLatin1Char(' '));
}

void QtPrinter::beginIfNeeded()
{
    if (painter_)
        return;
    // The program prints its copies itself: a count left by the print
    // dialog would multiply them.
    printer_.setCopyCount(1);
    // Kept local until begin succeeds: otherwise painter_ would mark a document as open that never
    // started.
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&printer_))
        fail(QStringLiteral("l'impression ne peut pas commencer"));
    painter_ = std::move(painter);
    const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
    pageWidth_ = page.width();
    pageHeight_ = page.height();
    y_ = 0;
    pageUsed_ = false;
    newPagePending_ = false;
    applyFont();
}

void QtPrinter::printLine(const QString &text)
{
    beginIfNeeded();
    if (newPagePending_) {
        if (!printer_.newPage())
            fail(QStringLiteral("pas de nouvelle page"));
        newPagePending_ = false;
        pageUsed_ = false;
        y_ = 0;
    }
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        printOneLine(text.mid(start, i - start));
        // CR, LF and CR LF each end one line: "a\r\nb" prints two lines, while "a\n" prints "a"
        // and an empty line.
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // The text's last line, followed by the line end every print adds.
    printOneLine(text.mid(start));
}

void QtPrinter::printOneLine(const QString &line)
{
    if (line.isEmpty()) {
        breakPageIfNeeded(lineSpacing_);
        y_ += lineSpacing_;
        pageUsed_ = true;
        return;
    }
    QTextLayout layout(line, deviceFont_, &printer_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(tabStop_);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine())
        row.setLineWidth(pageWidth_);
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine row = layout.lineAt(i);
        // A fallback font for characters the chosen one lacks may be taller.
        const qreal height = std::max(lineSpacing_, row.height());
        breakPageIfNeeded(height);
        // Subtracting the row's own offset puts its top at y_, whatever its place in the layout.
        row.draw(painter_.get(), QPointF(0, y_ - row.y()));
        y_ += height;
        pageUsed_ = true;
    }
}

void QtPrinter::breakPageIfNeeded(qreal lineHeight)
{
    // The first row of a page is printed even if taller than the page, as a new page would not
    // help. With a height of 1000, a row of 60 at 950 moves to the next page.
    if (!pageUsed_ || y_ + lineHeight <= pageHeight_)
        return;
    if (!printer_.newPage())
        fail(QStringLiteral("pas de nouvelle page"));
    y_ = 0;
}

void QtPrinter::newPage()
{
    // A page that holds nothing is fresh already.
    if (pageUsed_)
        newPagePending_ = true;
}

void QtPrinter::endDoc()
{
    // Nothing printed since the last end: there is no document to send.
    if (!painter_)
        return;
    const bool ended = painter_->end();
    painter_.reset();
    pageUsed_ = false;
    newPagePending_ = false;
    if (!ended || printer_.printerState() == QPrinter::Error)
        throw PlatformError(error::PrinterError, QStringLiteral("le document n'a pas pu être envoyé"));
}

void QtPrinter::abandon()
{
    if (painter_) {
        // Aborted before the painter ends, as ending it first would finish the job normally.
        printer_.abort();
        painter_->end();
        painter_.reset();
    }
    pageUsed_ = false;
    newPagePending_ = false;
}

void QtPrinter::fail(const QString &what)
{
    // Clears the state before throwing, so that the next printLine starts a new document.
    abandon();
    throw PlatformError(error::PrinterError, what);
}

} // namespace vell
