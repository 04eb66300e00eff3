#include "platform/qt/QtCommonDialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>

namespace vell {

bool QtCommonDialog::show(int action, CommonDialogProperties &properties)
{
    switch (action) {
    case cdl::ActionOpen: return showFile(false, properties);
    case cdl::ActionSaveAs: return showFile(true, properties);
    case cdl::ActionColor: return showColor(properties);
    case cdl::ActionFont: return showFont(properties);
    case cdl::ActionPrint: return showPrint(properties);
    default: return false;
    }
}

bool QtCommonDialog::showFile(bool save, CommonDialogProperties &p)
{
    QFileDialog dialog(parent_, p.DialogTitle, p.InitDir);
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
    p.Color = std::uint32_t(chosen.red()) | (std::uint32_t(chosen.green()) << 8) | (std::uint32_t(chosen.blue()) << 16);
    return true;
}

bool QtCommonDialog::showFont(CommonDialogProperties &p)
{
    QFont initial(p.FontName);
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

bool QtCommonDialog::showPrint(CommonDialogProperties &)
{
    // The printing work fills this in.
    return false;
}

} // namespace vell
