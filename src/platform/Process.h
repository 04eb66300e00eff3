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

} // namespace vell
