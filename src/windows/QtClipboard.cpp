/*
 * Reads and writes plain text on the clipboard that Qt shares with the desktop.
 */
#include "windows/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vell {

void QtClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString QtClipboard::getText() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Without text the result is an empty string.
    return data && data->hasText() ? data->text() : QString();
}

} // namespace vell
