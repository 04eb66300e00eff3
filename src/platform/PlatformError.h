#pragma once

#include <QString>

#include <stdexcept>

namespace vell {

// Every error the editor can meet, by the number it shows in an error box
// ("Erreur 53 !"). errorDescription() gives each one's French text.
namespace error {
enum Number : int {
    InvalidCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    FileNotFound = 53,
    DeviceIO = 57,
    DiskFull = 61,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    RenameAcrossDrives = 74,
    PathFileAccess = 75,
    PathNotFound = 76,
    InvalidPropertyValue = 380,
    // What the system has no number of its own for.
    ApplicationDefined = 95,
    PrinterError = 482,
    Cancelled = 32755,
};
} // namespace error

// The French description of an error number, as an error box shows it.
QString errorDescription(int number);
// The title of an error box: "Erreur 53 !".
QString errorTitle(int number);

// A failing platform operation. Handlers either skip the failing step or
// jump to their recovery step, as each command says; the number and the
// description are what an error box shows. The description is always the
// catalogue's, followed by the detail where one is given.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(int number, const QString &detail = QString());

    int number() const { return number_; }
    QString description() const { return description_; }

private:
    PlatformError(int number, QString description, int);

    int number_;
    QString description_;
};

// Runs one step of a handler whose failing steps are skipped.
template <typename Step> void skipOnFailure(Step &&step)
{
    try {
        step();
    } catch (const PlatformError &) {
    }
}

} // namespace vell
