#pragma once

#include "platform/Process.h"

#include <QStringList>

namespace vell {

class QtProcess : public Process {
public:
    // The arguments after the program's name, joined by single spaces. They
    // hold file names: decoded with decodeArguments, not by Qt, whose
    // decoding loses the bytes of a name that is not UTF-8.
    explicit QtProcess(const QStringList &arguments) : commandLine_(arguments.mid(1).join(QLatin1Char(' '))) {}
    QString commandLine() const override { return commandLine_; }
    QString environment(const QString &name) const override;
    bool hasEnvironment(const QString &name) const override;
    QString currentDirectory() const override;
    void doEvents() override;

private:
    QString commandLine_;
};

} // namespace vell
