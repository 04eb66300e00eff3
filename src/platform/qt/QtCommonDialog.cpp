/*
 * Runs one modal Qt dialog per request and copies the answer into the caller's
 * CommonDialogProperties. The action code picks a helper, which fills its dialog from the
 * properties, executes it and writes back only once the user accepts, so a cancelled dialog
 * returns false with the properties unchanged. Printing differs: the dialog works directly on the
 * shared printer_, whose settings are therefore copied beforehand and put back on cancel.
 */
#include "platform/qt/QtCommonDialog.h"

#include "platform/PlatformError.h"
#include "platform/Printer.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace vell {

namespace {
// The print dialog puts a printer chosen in its list on the QPrinter at
// once, before the user confirms: a cancelled dialog must leave the kept
// printer as it was.
class PrinterSettings {
public:
    explicit PrinterSettings(const QPrinter &p)
        : format_(p.outputFormat()), name_(p.printerName()), file_(p.outputFileName()),
          layout_(p.pageLayout()), color_(p.colorMode()), duplex_(p.duplex()),
          copies_(p.copyCount()), collate_(p.collateCopies()), order_(p.pageOrder()),
          range_(p.printRange()), ranges_(p.pageRanges())
    {
    }

    void restore(QPrinter &p) const
    {
        // The format and the printer or file come first because changing them can make Qt switch
        // print engines and reset page settings; the values below must land on the final one.
        p.setOutputFormat(format_);
        // Only the name that fits the format is put back, since setting a printer name or a file
        // name can itself change the output format.
        if (format_ == QPrinter::NativeFormat)
            p.setPrinterName(name_);
        else
            p.setOutputFileName(file_);
        p.setPageLayout(layout_);
        p.setColorMode(color_);
        p.setDuplex(duplex_);
        p.setCopyCount(copies_);
        p.setCollateCopies(collate_);
        p.setPageOrder(order_);
        p.setPrintRange(range_);
        p.setPageRanges(ranges_);
    }

private:
    QPrinter::OutputFormat format_;
    QString name_;
    QString file_;
    QPageLayout layout_;
    QPrinter::ColorMode color_;
    QPrinter::DuplexMode duplex_;
    int copies_;
    bool collate_;
    QPrinter::PageOrder order_;
    QPrinter::PrintRange range_;
    QPageRanges ranges_;
};
} // namespace

bool QtCommonDialog::show(int action, CommonDialogProperties &properties)
{
    switch (action) {
    case cdl::ActionOpen: return showFile(false, properties);
    case cdl::ActionSaveAs: return showFile(true, properties);
    case cdl::ActionColor: return showColor(properties);
    case cdl::ActionFont: return showFont(properties);
    case cdl::ActionPrint: return showPrint(properties);
    // To the caller an unknown action looks the same as a cancelled dialog.
    default: return false;
    }
}

bool QtCommonDialog::showFile(bool save, CommonDialogProperties &p)
{
    QFileDialog dialog(parent_, p.DialogTitle, p.InitDir);
    dialog.setObjectName(save ? QStringLiteral("DialSave") : QStringLiteral("DialOpen"));
    // Set before the other properties, as Qt may otherwise already have prepared a native dialog
    // with them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode((p.Flags & cdl::OFNFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the absence of the flag is what needs an
    // option here.
    if (!(p.Flags & cdl::OFNOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = nameFiltersFromFilter(p.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(p.DefaultExt);
    // An absolute name moves the dialog to its own folder in place of InitDir, while a bare
    // "a.txt" stays in InitDir. Only the last part of the path is preselected.
    if (!p.FileName.isEmpty()) {
        QFileInfo proposed(p.FileName);
        if (proposed.isAbsolute())
            dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    p.FileName = dialog.selectedFiles().constFirst();
    return true;
}

bool QtCommonDialog::showColor(CommonDialogProperties &p)
{
    // Color holds red in the low byte, then green, then blue: 0xFF8000 gives red 0, green 128,
    // blue 255. Without CCRGBInit the stored colour is ignored and the dialog starts on white.
    const QColor initial = (p.Flags & cdl::CCRGBInit)
                               ? QColor(int(p.Color & 0xFF), int((p.Color >> 8) & 0xFF), int((p.Color >> 16) & 0xFF))
                               : QColor(Qt::white);
    QColorDialog dialog(initial, parent_);
    dialog.setObjectName(QStringLiteral("DialColor"));
    dialog.setWindowTitle(p.DialogTitle);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QColor chosen = dialog.selectedColor();
    // Packs in the same byte order and drops alpha: red 255, green 128, blue 0 becomes 0x0080FF,
    // or 33023.
    p.Color = std::uint32_t(chosen.red()) | (std::uint32_t(chosen.green()) << 8) | (std::uint32_t(chosen.blue()) << 16);
    return true;
}

bool QtCommonDialog::showFont(CommonDialogProperties &p)
{
    QFont initial(p.FontName);
    // Qt rejects point sizes of zero or less, so such a value leaves the font at its default size.
    if (p.FontSize > 0)
        initial.setPointSizeF(p.FontSize);
    initial.setBold(p.FontBold);
    initial.setItalic(p.FontItalic);
    QFontDialog dialog(initial, parent_);
    dialog.setObjectName(QStringLiteral("DialFont"));
    dialog.setWindowTitle(p.DialogTitle);
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (p.Flags & cdl::CFScreenFonts)
        options |= QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts;
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.selectedFont();
    p.FontName = chosen.family();
    p.FontSize = chosen.pointSizeF();
    p.FontBold = chosen.bold();
    p.FontItalic = chosen.italic();
    return true;
}

bool QtCommonDialog::showPrint(CommonDialogProperties &p)
{
    // A missing printer throws rather than returning false, so the caller can tell it from a
    // cancel.
    if (!printer_)
        throw PlatformError(error::PrinterError, QStringLiteral("Aucune imprimante"));
    const bool setup = p.Flags & cdl::PDPrintSetup;
    QPrintDialog dialog(printer_, parent_);
    dialog.setObjectName(setup ? QStringLiteral("DialPrintSetup") : QStringLiteral("DialPrint"));
    dialog.setWindowTitle(p.DialogTitle);
    // The program prints the whole text and makes its copies itself: no
    // page range, selection or collating to offer.
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
    // With no printer at all, a file is the only place left to print to.
    const bool toFile = !setup && !(p.Flags & cdl::PDHidePrintToFile);
    // An empty printer list outweighs both PDPrintSetup and PDHidePrintToFile.
    if (toFile || QPrinterInfo::availablePrinterNames().isEmpty())
        options |= QAbstractPrintDialog::PrintToFile;
    dialog.setOptions(options);
    const PrinterSettings before(*printer_);
    if (dialog.exec() != QDialog::Accepted) {
        before.restore(*printer_);
        return false;
    }
    // Setup never touches Copies. The clamp keeps the count within 16 signed bits: 40000 is stored
    // as 32767 instead of wrapping to -25536.
    if (!setup && (p.Flags & cdl::PDUseDevModeCopies))
        p.Copies = std::int16_t(std::clamp(printer_->copyCount(), 0, 32767));
    return true;
}

} // namespace vell
