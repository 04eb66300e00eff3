#pragma once

// Files whose names are bytes that need not be UTF-8, for tests that make
// them in a temporary folder.

#include "codecs/FileNames.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <vector>

namespace vell {

// A folder's names as the system has them, sorted; Qt's listing would
// lose the bytes that are not UTF-8.
inline std::vector<QByteArray> rawEntries(const QString &folder)
{
    std::vector<QByteArray> names;
    DIR *d = ::opendir(encodeFileName(folder).constData());
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Empties a folder when it goes: QTemporaryDir removes its folder through
// Qt's lossy names and leaves such files behind. Declared after the
// QTemporaryDir, so that it runs first.
class EmptiedAtTheEnd {
public:
    explicit EmptiedAtTheEnd(const QString &folder) : folder_(encodeFileName(folder)) {}
    ~EmptiedAtTheEnd()
    {
        const auto removeBelow = [](const char *path, const struct stat *, int, FTW *at) {
            if (at->level > 0)
                ::remove(path);
            return 0;
        };
        ::nftw(folder_.constData(), removeBelow, 16, FTW_DEPTH | FTW_PHYS);
    }
    EmptiedAtTheEnd(const EmptiedAtTheEnd &) = delete;
    EmptiedAtTheEnd &operator=(const EmptiedAtTheEnd &) = delete;

private:
    QByteArray folder_;
};

} // namespace vell
