#pragma once

#include <QString>

namespace vell {

class Process {
public:
    virtual ~Process() = default;
    // Everything after the program's name.
    virtual QString commandLine() const = 0;
    virtual QString environment(const QString &name) const = 0;
    virtual bool hasEnvironment(const QString &name) const = 0;
    virtual QString currentDirectory() const = 0;
    // Lets pending window events run.
    virtual void doEvents() = 0;
};

// One of the user's base folders: the absolute folder the environment
// variable names, else `belowHome` under the home folder (a relative value
// is ignored, as the base folders' rules say).
QString userBaseFolder(const Process &process, const QString &variable, const QString &belowHome);

} // namespace vell
