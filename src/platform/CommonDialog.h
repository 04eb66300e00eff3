#pragma once

#include <QString>

#include <cstdint>

namespace vell {

namespace cdl {
inline constexpr int ActionOpen = 1;
inline constexpr int ActionSaveAs = 2;
inline constexpr int ActionColor = 3;
inline constexpr int ActionFont = 4;
inline constexpr int ActionPrint = 5;

inline constexpr std::int32_t OFNOverwritePrompt = 0x2;
inline constexpr std::int32_t OFNHideReadOnly = 0x4;
inline constexpr std::int32_t OFNPathMustExist = 0x800;
inline constexpr std::int32_t OFNFileMustExist = 0x1000;
inline constexpr std::int32_t CCRGBInit = 0x1;
inline constexpr std::int32_t CFScreenFonts = 0x1;
inline constexpr std::int32_t CFHelpButton = 0x4;
inline constexpr std::int32_t CFANSIOnly = 0x400;
inline constexpr std::int32_t PDNoSelection = 0x4;
inline constexpr std::int32_t PDPrintSetup = 0x40;
inline constexpr std::int32_t PDUseDevModeCopies = 0x40000;
inline constexpr std::int32_t PDHidePrintToFile = 0x100000;
} // namespace cdl

// The properties of the common dialog, kept from one showing to the next.
struct CommonDialogProperties {
    bool CancelError = false;
    QString FileName;
    QString Filter;
    QString DefaultExt;
    QString InitDir;
    std::int32_t Flags = 0;
    QString DialogTitle;
    std::uint32_t Color = 0;
    QString FontName;
    bool FontBold = false;
    bool FontItalic = false;
    double FontSize = 0;
    std::int16_t Copies = 1;
};

// Shows one standard dialog modally from the properties and writes the
// results back into them. Returns false when the user cancelled; then the
// properties must be left as they were.
class CommonDialogBackend {
public:
    virtual ~CommonDialogBackend() = default;
    virtual bool show(int action, CommonDialogProperties &properties) = 0;
};

// The common dialog object: commands write properties, then `setAction`.
class CommonDialog : public CommonDialogProperties {
public:
    explicit CommonDialog(CommonDialogBackend &backend) : backend_(backend) {}

    // Shows the dialog; a cancel throws PlatformError(Cancelled) when
    // CancelError is set and returns normally otherwise.
    void setAction(int action);

private:
    CommonDialogBackend &backend_;
};

// "Desc |pattern|Desc |pattern" into Qt name filters ("Desc (pattern)").
QStringList nameFiltersFromFilter(const QString &filter);

} // namespace vell
