// What a screen reader asks of the text area at the end of 100 MB: the
// length, the caret, the line under it, moving the caret, and a keystroke
// while the control builds its accessibility events. Prints figures; not a
// test, nothing here fails.

#include "LoadText.h"
#include "textarea/qt/QtTextControl.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

// Loads one large text into a real control, then calls its accessible text interface the way an
// assistive client would and prints the mean cost of each call. The steps share one control and
// its caret, so their order matters: the read-only queries come first, then the caret moves, then
// the keystrokes that change the text. Each figure is an average, so a slow first call is spread
// over the rest.
double msPerCall(int calls, const std::function<void()> &call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        call();
    return timer.nsecsElapsed() / 1e6 / calls;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    vell::QtTextControl control;
    QWidget *widget = control.widget();
    widget->resize(800, 600);
    widget->show();

    const QString line = QStringLiteral("Une ligne de texte avec é, œ et € pour la mesure, assez longue.\r\n");
    const qint64 target = 100LL << 20;
    qint64 produced = 0;
    QString block;
    // Whole lines only: 65 units a line gives 16384 / 65 + 1 = 253 lines, or 16445 units a block.
    for (int i = 0; i < 16384 / line.size() + 1; ++i)
        block += line;
    vell::loadText(control, [&](QString &chunk) {
        // Tested before a block is handed over, so the text ends on a whole line, up to one block
        // past the target.
        if (produced >= target)
            return false;
        chunk = block;
        produced += block.size();
        return true;
    });
    const qint64 length = control.length();
    control.setSelStart(length);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QAccessibleTextInterface *text = accessible ? accessible->textInterface() : nullptr;
    if (!text) {
        std::printf("the text area offers no accessible text\n");
        return 1;
    }
    std::printf("text of %lld UTF-16 units; the accessible text counts %d\n", static_cast<long long>(length),
                text->characterCount());

    const int end = text->characterCount();
    int s = 0, e = 0;
    std::printf("%-44s %10s\n", "at the end of the text", "ms/call");
    std::printf("%-44s %10.4f\n", "characterCount", msPerCall(200, [&] { text->characterCount(); }));
    std::printf("%-44s %10.4f\n", "cursorPosition", msPerCall(200, [&] { text->cursorPosition(); }));
    // The text ends in a full stop, CR and LF, so end - 3 falls on the last written line, not the
    // empty one after it.
    std::printf("%-44s %10.4f\n", "line at the caret (textAtOffset)",
                msPerCall(200, [&] { text->textAtOffset(end - 3, QAccessible::LineBoundary, &s, &e); }));
    std::printf("%-44s %10.4f\n", "character at the caret",
                msPerCall(200, [&] { text->textAtOffset(end - 3, QAccessible::CharBoundary, &s, &e); }));
    std::printf("%-44s %10.4f\n", "text(end - 200, end)", msPerCall(200, [&] { text->text(end - 200, end); }));
    int step = 0;
    // Cycles from end - 1 back to end - 100, so consecutive calls ask for different positions.
    std::printf("%-44s %10.4f\n", "setCursorPosition near the end",
                msPerCall(200, [&] { text->setCursorPosition(end - 1 - (step++ % 100)); }));

    // As when a screen reader listens: every edit builds its events.
    int events = 0;
    control.diagnostics().setAccessibilityTap([&](QAccessibleEvent &) { ++events; });
    // The caret moves above left it short of the end.
    control.setSelStart(length);
    const double keystroke = msPerCall(200, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(widget, &release);
        // Runs the work the key posted, so that it counts in the time.
        QApplication::processEvents();
    });
    // The event count is the total since the tap was set, not per keystroke.
    std::printf("%-44s %10.4f  (%d accessibility events)\n", "keystroke at the end, events built", keystroke, events);
    return 0;
}
