#include "services/QtProcess.h"

#include "codecs/FileNames.h"

#include <QCoreApplication>

namespace vell {

// The variables read here all name folders, kept byte for byte.
QString QtProcess::environment(const QString &name) const
{
    return decodeFileName(qgetenv(name.toLocal8Bit().constData()));
}

bool QtProcess::hasEnvironment(const QString &name) const
{
    return qEnvironmentVariableIsSet(name.toLocal8Bit().constData());
}

QString QtProcess::currentDirectory() const
{
    return currentFolder();
}

void QtProcess::doEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vell
