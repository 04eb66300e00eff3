#include "appearance/PrintCommands.h"

#include "platform/CommonDialog.h"
#include "platform/PlatformError.h"
#include "platform/Printer.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "platform/TextControl.h"
#include "platform/WorkProgress.h"

#include <algorithm>
#include <cmath>

namespace vell {

namespace {
// The printer takes sizes as fixed-point numbers with four decimals.
double fourDecimals(double value)
{
    return std::nearbyint(value * 10000.0) / 10000.0;
}

// Prints `text` as one printLine prints it, in pieces of whole lines, each
// followed by the progress: a piece's last line end is the one printLine
// adds. `before`: the characters of the copies printed already.
void printInPieces(Printer &printer, const QString &text, std::int64_t before, std::int64_t total, ProgressWhile &shown)
{
    // A few pages of short lines: a few milliseconds of layout.
    constexpr qsizetype PieceUnits = qsizetype(1) << 14;
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (size - start > PieceUnits) {
        // The first line end at or after the piece's size, and its length.
        qsizetype end = start + PieceUnits;
        while (end < size && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        if (end >= size)
            break;
        const qsizetype lineEnd =
            text[end] == QLatin1Char('\r') && end + 1 < size && text[end + 1] == QLatin1Char('\n') ? 2 : 1;
        printer.printLine(text.mid(start, end - start));
        start = end + lineEnd;
        shown.advance(before + start, total);
    }
    printer.printLine(start == 0 ? text : text.mid(start));
}
} // namespace

void PrintCommands::print()
{
    try {
        dial_.CancelError = true;
        dial_.Flags = cdl::PDHidePrintToFile | cdl::PDUseDevModeCopies | cdl::PDNoSelection;
        dial_.DialogTitle = QStringLiteral("Imprimer");
        dial_.setAction(cdl::ActionPrint);
        process_.doEvents();
        screen_.setMousePointer(pointer::Hourglass);
        const std::int16_t copies = dial_.Copies;

        printer_.setFontName(text_.fontName());
        printer_.setFontBold(text_.fontBold());
        printer_.setFontSize(fourDecimals(text_.fontSize()));
        printer_.setFontItalic(text_.fontItalic());
        try {
            ProgressWhile shown(progress_, progresstext::Printing);
            // Read once, in windows, a small first part of the progress:
            // the loop lets no event change the text meanwhile.
            const std::int64_t length = copies >= 1 ? text_.length() : 0;
            const std::int64_t reading = length / 8;
            const std::int64_t total = reading + length * std::max<std::int16_t>(copies, 1);
            QString text;
            text.reserve(qsizetype(length));
            constexpr std::int64_t Window = std::int64_t(8) << 20;
            for (std::int64_t from = 0; from < length; from += Window) {
                shown.advance(from / 8, total);
                text_.readText(from, std::min(length, from + Window), [&](QStringView piece) { text.append(piece); });
            }
            for (int copy = 1; copy <= copies; ++copy) {
                printInPieces(printer_, text, reading + length * (copy - 1), total, shown);
                printer_.newPage();
            }
        } catch (const WorkCancelled &) {
            // Nothing of it reaches the queue, and nothing is said.
            printer_.abortDoc();
            screen_.setMousePointer(pointer::Default);
            return;
        }
        printer_.endDoc();
        screen_.setMousePointer(pointer::Default);
    } catch (const PlatformError &) {
        screen_.setMousePointer(pointer::Default);
    }
}

void PrintCommands::choosePrinter()
{
    dial_.CancelError = false;
    dial_.FileName.clear();
    dial_.Flags = cdl::PDPrintSetup;
    dial_.DialogTitle = QStringLiteral("Imprimer");
    // A setup dialog that cannot be shown changes nothing; the failure must
    // not escape into the event loop.
    skipOnFailure([&] { dial_.setAction(cdl::ActionPrint); });
    process_.doEvents();
}

} // namespace vell
