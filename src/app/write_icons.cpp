// Writes the program's icon at the sizes desktops ask for, as
// OUTDIR/hicolor/NxN/apps/vell-editor.png.

#include "windows/Artwork.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Stops at the first size that fails, with the icons already written left in place.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    for (int size : vell::artwork::IconSizes) {
        // The size fills both %2 marks: 48 would give OUTDIR/hicolor/48x48/apps.
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        // mkpath also succeeds on an existing folder, so a rerun overwrites.
        if (!QDir().mkpath(dir) || !vell::artwork::appIconImage(size).save(dir + QStringLiteral("/vell-editor.png"))) {
            std::fprintf(stderr, "cannot write the %d px icon\n", size);
            return 1;
        }
    }
    return 0;
}
