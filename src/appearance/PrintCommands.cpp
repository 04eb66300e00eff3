#include "appearance/PrintCommands.h"

#include "platform/CommonDialog.h"
#include "platform/PlatformError.h"
#include "platform/Printer.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "platform/TextControl.h"

#include <cmath>

namespace vell {

namespace {
// The printer takes sizes as fixed-point numbers with four decimals.
double fourDecimals(double value)
{
    return std::nearbyint(value * 10000.0) / 10000.0;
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
        // Read once: the loop lets no event change the text meanwhile.
        const QString text = copies >= 1 ? text_.text() : QString();
        for (int copy = 1; copy <= copies; ++copy) {
            printer_.printLine(text);
            printer_.newPage();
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
