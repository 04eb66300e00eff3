/*
 * Answers environment, directory and event requests straight from Qt, keeping no state.
 */
#include "platform/qt/QtProcess.h"

#include <QCoreApplication>
#include <QDir>

namespace vell {

QString QtProcess::environment(const QString &name) const { return qEnvironmentVariable(name.toLocal8Bit().constData()); }

// Tells an unset variable from an empty one, which environment returns alike.
bool QtProcess::hasEnvironment(const QString &name) const { return qEnvironmentVariableIsSet(name.toLocal8Bit().constData()); }

QString QtProcess::currentDirectory() const { return QDir::currentPath(); }

// Event handlers run inside this call, so callers must expect re-entry.
void QtProcess::doEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace vell
