// Wires the editor's behaviour to the real Qt controls.

#include "editor/Editeur.h"
#include "platform/QtCoreFileSystem.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtCommonDialog.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtPrinter.h"
#include "platform/qt/QtProcess.h"
#include "platform/qt/QtScreen.h"
#include "platform/qt/QtTextControl.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The standard dialogs speak French whatever the user's locale.
void loadFrenchTranslations(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_fr", "qscintilla_fr"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QLatin1String(name), dir))
            app.installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vell-editor"));
    app.setDesktopFileName(QStringLiteral("vell-editor"));
    loadFrenchTranslations(app);
    // The design font is rarely installed here; this one has its proportions.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    vell::QtTextControl text;
    vell::MainWindow window(text);
    vell::QtClipboard clipboard;
    vell::QtScreen screen(text, text.widget());
    vell::QtMessageBox messageBox(&window);
    vell::QtPrinter printer;
    vell::QtCommonDialog dialogs(&window);
    dialogs.setPrinter(&printer.device());
    vell::QtProcess process(app.arguments());
    vell::QtCoreFileSystem fileSystem;

    vell::Platform platform;
    platform.text = &text;
    platform.clipboard = &clipboard;
    platform.screen = &screen;
    platform.messageBox = &messageBox;
    platform.dialogs = &dialogs;
    platform.process = &process;
    platform.window = &window;
    platform.fileSystem = &fileSystem;
    platform.printer = &printer;

    vell::Editeur editor(platform);
    text.setEvents(&editor);
    window.setEditor(&editor);

    editor.Form_Load();
    window.placeInitially();
    window.show();
    text.setFocus();
    return app.exec();
}
