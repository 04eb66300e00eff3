// Wires the editor's behaviour to the real Qt controls.

#include "app/QtEditor.h"
#include "codecs/FileNames.h"
#include "windows/EndSignals.h"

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

    // What Qt left of the arguments, as bytes: a file name need not be UTF-8.
    vell::QtEditor vell(vell::decodeArguments(argc, argv));
    // SIGTERM and SIGHUP end the program without a question: the unsaved
    // text's journal synced and kept, the settings written. Asked while the
    // start's question is open, the end comes once the load step is over.
    bool endAsked = false;
    const vell::EndSignals endSignals([&] {
        endAsked = true;
        vell.editor().endRequested();
        QCoreApplication::exit(0);
    });
    vell.editor().guarded([&] { vell.editor().Form_Load(); });
    if (endAsked)
        return 0;
    vell.window().placeInitially();
    vell.window().show();
    vell.text().setFocus();
    return app.exec();
}
