// An editor's journal in a process of its own, for the tests of two
// processes: it records a few changes in the journals' folder it is given,
// says "ready" once they are on disk, then waits to be killed.
//
//   journal_child FOLDER            an unnamed document
//   journal_child FOLDER FILE       a document opened from FILE

#include "codecs/FileNames.h"
#include "journal/Journal.h"
#include "services/PosixJournalStorage.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    using namespace vell::journal;
    if (argc < 2)
        return 2;
    vell::PosixJournalStorage storage(vell::decodeFileName(argv[1]));
    Journal journal(storage, [] {});
    if (argc > 2) {
        const QString path = vell::decodeFileName(argv[2]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 3;
        journal.begin(Origin::file(path, vell::files::fingerprintOf(file.readAll())));
        // "Bonjour\r\nle monde\r\n" becomes "Cher ami, bonjour\r\nle Monde entier\r\n€"
        journal.record(0, 1, QStringLiteral("Cher ami, b"));
        journal.record(22, 5, QStringLiteral("Monde entier"));
        journal.record(36, 0, QStringLiteral("€"));
    } else {
        journal.begin(Origin::unnamed());
        const QString typed = QStringLiteral("Tapé\r\navant le kill");
        for (int i = 0; i < typed.size(); ++i)
            journal.record(i, 0, QStringView(typed).mid(i, 1));
    }
    if (!journal.diagnostics().flush())
        return 4;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
