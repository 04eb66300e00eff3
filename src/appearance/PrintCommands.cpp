#include "editor/Editeur.h"

#include "platform/PlatformError.h"
#include "platform/Printer.h"
#include "platform/Process.h"
#include "platform/Screen.h"

#include <cmath>

namespace vell {

namespace {
// The printer takes sizes as fixed-point numbers with four decimals.
double fourDecimals(double value) { return std::nearbyint(value * 10000.0) / 10000.0; }
} // namespace

void Editeur::M14_Click()
{
    Screen &screen = platform().screen;
    try {
        Dial.CancelError = true;
        Dial.Flags = cdl::PDHidePrintToFile | cdl::PDUseDevModeCopies | cdl::PDNoSelection;
        Dial.DialogTitle = QStringLiteral("Imprimer");
        Dial.setAction(cdl::ActionPrint);
        platform().process.doEvents();
        screen.setMousePointer(pointer::Hourglass);
        const std::int16_t copies = Dial.Copies;

        Printer &printer = platform().printer;
        printer.setFontName(Texte1().fontName());
        printer.setFontBold(Texte1().fontBold());
        printer.setFontSize(fourDecimals(Texte1().fontSize()));
        printer.setFontItalic(Texte1().fontItalic());
        // Read once: the loop lets no event change the text meanwhile.
        const QString text = copies >= 1 ? Texte1().text() : QString();
        for (int copy = 1; copy <= copies; ++copy) {
            printer.printLine(text);
            printer.newPage();
        }
        printer.endDoc();
        screen.setMousePointer(pointer::Default);
    } catch (const PlatformError &) {
        screen.setMousePointer(pointer::Default);
    }
}

void Editeur::M15_Click()
{
    Dial.CancelError = false;
    Dial.FileName.clear();
    Dial.Flags = cdl::PDPrintSetup;
    Dial.DialogTitle = QStringLiteral("Imprimer");
    // A setup dialog that cannot be shown changes nothing; the failure must
    // not escape into the event loop.
    skipOnFailure([&] { Dial.setAction(cdl::ActionPrint); });
    platform().process.doEvents();
}

} // namespace vell
