#pragma once

#include <QString>

namespace vell {

// The printer as the print command sees it: one document at a time, begun
// by the first text printed and sent by EndDoc. The font settings apply to
// the text printed after them. Every operation throws
// PlatformError(error::PrinterError) when the printer fails; a document left
// unfinished by a failure is abandoned, and the next text begins a new one.
class Printer {
public:
    virtual ~Printer() = default;
    virtual void setFontName(const QString &name) = 0;
    virtual void setFontBold(bool bold) = 0;
    // Points; fractions are kept.
    virtual void setFontSize(double points) = 0;
    virtual void setFontItalic(bool italic) = 0;
    // Prints the text, each line end in it (CR LF, CR or LF) starting a new
    // line, then one line end. Lines wider than the page wrap; what does not
    // fit on the page goes on to the next.
    virtual void printLine(const QString &text) = 0;
    // What is printed next starts on a fresh page.
    virtual void newPage() = 0;
    // Completes the document and sends it; a page that holds nothing is not
    // put out.
    virtual void endDoc() = 0;
    // Drops the document under way, if any: nothing of it is sent, or the
    // job is cancelled. Never throws.
    virtual void abortDoc() noexcept = 0;
};

} // namespace vell
