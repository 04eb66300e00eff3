#pragma once

#include "platform/PlatformError.h"
#include "platform/Printer.h"

#include <QString>
#include <QStringList>

namespace vell {

// Records every call as a line ("FontName Arial", "FontSize 10.5",
// "Print <text>", "NewPage", "EndDoc", "AbortDoc") and fails on demand: failOn("NewPage")
// makes the first NewPage throw, failOn("Print", 2) the second Print.
class FakePrinter : public Printer {
public:
    void setFontName(const QString &name) override { record(QStringLiteral("FontName"), name); }
    void setFontBold(bool bold) override { record(QStringLiteral("FontBold"), flag(bold)); }
    void setFontSize(double points) override { record(QStringLiteral("FontSize"), QString::number(points, 'g', 10)); }
    void setFontItalic(bool italic) override { record(QStringLiteral("FontItalic"), flag(italic)); }
    void printLine(const QString &text) override { record(QStringLiteral("Print"), text); }
    void newPage() override { record(QStringLiteral("NewPage")); }
    void endDoc() override { record(QStringLiteral("EndDoc")); }
    void abortDoc() noexcept override { calls << QStringLiteral("AbortDoc"); }

    void failOn(const QString &operation, int occurrence = 1)
    {
        failingOperation = operation;
        failingOccurrence = occurrence;
    }

    QStringList calls;
    // Calls that threw, recorded in `calls` too.
    QStringList failed;

private:
    static QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

    void record(const QString &operation, const QString &argument = QString())
    {
        const QString call = argument.isNull() ? operation : operation + QLatin1Char(' ') + argument;
        calls << call;
        if (operation == failingOperation && --failingOccurrence == 0) {
            failed << call;
            throw PlatformError(error::PrinterError);
        }
    }

    QString failingOperation;
    int failingOccurrence = 0;
};

} // namespace vell
