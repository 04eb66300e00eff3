// Wires the editor's behaviour to the real Qt controls.

#include "app/QtEditor.h"
#include "platform/FileNames.h"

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
    vell.editor().guarded([&] { vell.editor().Form_Load(); });
    vell.window().placeInitially();
    vell.window().show();
    vell.text().setFocus();
    return app.exec();
}
