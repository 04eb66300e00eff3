#pragma once

#include <QString>

namespace vell {

class Process;

// The settings file: the value of "windir" followed by "\VellEdit.INI", the
// backslash standing for the directory separator. Without "windir" (the
// usual case here) the user's configuration directory holds it.
struct SettingsLocation {
    QString path;
    // The folder is the user's configuration directory, which a first
    // start may have to create; a "windir" folder is taken as it is.
    bool inUserConfig = false;
};
SettingsLocation settingsLocation(const Process &process);

} // namespace vell
