#pragma once

#include "platform/JournalStorage.h"

#include <sys/types.h>
#include <unistd.h>

namespace vell {

// Journals as files of a folder on the local disk, each locked with flock
// by the process that holds it. A journal's name ends in ".journal" only once
// it is locked, so that no start takes a journal that is being made.
//
// The folder is used only when it belongs to `owner` (the user) and nobody
// else can write to it: one of the user's own that others could reach is
// made private first. Only journals that belong to `owner` are read.
class PosixJournalStorage : public JournalStorage {
public:
    explicit PosixJournalStorage(const QString &folder, uid_t owner = ::geteuid());

    std::unique_ptr<JournalFile> create() override;
    std::unique_ptr<JournalFile> createReplacement() override;
    std::vector<std::unique_ptr<JournalFile>> takeAbandoned() override;
    void readSource(const QString &path, const std::function<void(QByteArray block)> &sink) override;
    std::unique_ptr<SourceBytes> openSource(const QString &path) override;

    QString folder() const { return folder_; }

private:
    void makeFolder();
    std::unique_ptr<JournalFile> make(const QByteArray &suffix);
    // The folder, opened and checked; -1 when it is missing. Throws when it
    // is another's or cannot be made private.
    int openFolder() const;

    QString folder_;
    QByteArray native_;
    uid_t owner_;
};

} // namespace vell
