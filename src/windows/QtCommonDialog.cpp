#include "windows/QtCommonDialog.h"

#include "windows/Looks.h"

#include "codecs/FileNames.h"
#include "platform/PlatformError.h"
#include "platform/Printer.h"
#include "windows/FontDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <sys/stat.h>

namespace vell {

namespace {
// The print dialog puts a printer chosen in its list on the QPrinter at
// once, before the user confirms: a cancelled dialog must leave the kept
// printer as it was.
class PrinterSettings {
public:
    explicit PrinterSettings(const QPrinter &p)
        : format_(p.outputFormat()), name_(p.printerName()), file_(p.outputFileName()), layout_(p.pageLayout()),
          color_(p.colorMode()), duplex_(p.duplex()), copies_(p.copyCount()), collate_(p.collateCopies()),
          order_(p.pageOrder()), range_(p.printRange()), ranges_(p.pageRanges())
    {
    }

    void restore(QPrinter &p) const
    {
        p.setOutputFormat(format_);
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
    case cdl::ActionColor: return showColour(properties);
    case cdl::ActionFont: return showFont(properties);
    case cdl::ActionPrint: return showPrint(properties);
    default: return false;
    }
}

namespace {
// Qt's file dialog, asking before replacing a file that Qt itself cannot
// see: its name is not UTF-8, so Qt looks for another name, finds nothing
// and would replace it without a word.
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        if (acceptMode() == AcceptSave && !testOption(DontConfirmOverwrite)) {
            const QStringList chosen = selectedFiles();
            if (chosen.size() == 1 && qtCannotReach(chosen.constFirst()) && existsBesideFolders(chosen.constFirst())) {
                const QString name = chosen.constFirst().mid(chosen.constFirst().lastIndexOf(QLatin1Char('/')) + 1);
                const QString question = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
                if (QMessageBox::warning(this, windowTitle(), question.arg(displayFileName(name)),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                    return;
            }
        }
        QFileDialog::accept();
    }

private:
    static bool existsBesideFolders(const QString &path)
    {
        struct stat st {};
        return ::stat(encodeFileName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    }
};

// Where the dialog starts and the name it proposes. A name that holds a
// folder (the command line's "sous/x.txt") starts in that folder; a
// relative folder is taken from the dialog's first directory, which Save
// sets to the current directory the name was opened from.
struct Proposal {
    QString folder; // empty: the dialog's first directory
    QString name;
};

Proposal proposalFor(const QString &fileName, const QString &initDir)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QString(), fileName};
    QString folder = slash == 0 ? QStringLiteral("/") : fileName.left(slash);
    if (!QDir::isAbsolutePath(folder)) {
        const QString base = QDir::isAbsolutePath(initDir) ? initDir : currentFolder();
        folder = base + QLatin1Char('/') + folder;
    }
    return {QDir::cleanPath(folder), fileName.mid(slash + 1)};
}
} // namespace

bool QtCommonDialog::showFile(bool save, CommonDialogProperties &p)
{
    FileDialog dialog(parent_, p.DialogTitle, p.InitDir);
    dialog.setObjectName(save ? QStringLiteral("DialSave") : QStringLiteral("DialOpen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode((p.Flags & cdl::OFNFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!(p.Flags & cdl::OFNOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = nameFiltersFromFilter(p.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(p.DefaultExt);
    if (!p.FileName.isEmpty()) {
        const Proposal proposed = proposalFor(p.FileName, p.InitDir);
        if (!proposed.folder.isEmpty())
            dialog.setDirectory(proposed.folder);
        // A folder that Qt cannot enter (its name is not UTF-8) is left
        // where it is: the whole path goes into the name field, which gives
        // it back unchanged when accepted.
        if (proposed.folder.isEmpty() || QDir::cleanPath(dialog.directory().absolutePath()) == proposed.folder)
            dialog.selectFile(proposed.name);
        else if (auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            field->setText(proposed.folder + QLatin1Char('/') + proposed.name);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    p.FileName = dialog.selectedFiles().constFirst();
    return true;
}

bool QtCommonDialog::showColour(CommonDialogProperties &p)
{
    const QColor initial = (p.Flags & cdl::CCRGBInit) ? colourFromValue(p.Color) : QColor(Qt::white);
    QColorDialog dialog(initial, parent_);
    dialog.setObjectName(QStringLiteral("DialColor"));
    dialog.setWindowTitle(p.DialogTitle);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QColor chosen = dialog.selectedColor();
    p.Color = std::uint32_t(chosen.red()) | (std::uint32_t(chosen.green()) << 8) | (std::uint32_t(chosen.blue()) << 16);
    return true;
}

bool QtCommonDialog::showFont(CommonDialogProperties &p)
{
    // Screen fonts are the only ones there are here; there is no help file
    // for a Help button to open.
    FontDialog dialog(p.Flags & cdl::CFANSIOnly, parent_);
    dialog.setWindowTitle(p.DialogTitle);
    dialog.setCurrentFont(p.FontName, p.FontSize, p.FontBold, p.FontItalic);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    p.FontName = dialog.family();
    p.FontSize = dialog.pointSize();
    p.FontBold = dialog.bold();
    p.FontItalic = dialog.italic();
    return true;
}

bool QtCommonDialog::showPrint(CommonDialogProperties &p)
{
    if (!printer_)
        throw PlatformError(error::PrinterError, QStringLiteral("aucune imprimante"));
    const bool setup = p.Flags & cdl::PDPrintSetup;
    QPrintDialog dialog(printer_, parent_);
    dialog.setObjectName(setup ? QStringLiteral("DialPrintSetup") : QStringLiteral("DialPrint"));
    dialog.setWindowTitle(p.DialogTitle);
    // The program prints the whole text and makes its copies itself: no
    // page range, selection or collating to offer.
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
    // With no printer at all, a file is the only place left to print to.
    const bool toFile = !setup && !(p.Flags & cdl::PDHidePrintToFile);
    if (toFile || QPrinterInfo::availablePrinterNames().isEmpty())
        options |= QAbstractPrintDialog::PrintToFile;
    dialog.setOptions(options);
    const PrinterSettings before(*printer_);
    if (dialog.exec() != QDialog::Accepted) {
        before.restore(*printer_);
        return false;
    }
    if (!setup && (p.Flags & cdl::PDUseDevModeCopies))
        p.Copies = std::int16_t(std::clamp(printer_->copyCount(), 0, 32767));
    return true;
}

} // namespace vell
