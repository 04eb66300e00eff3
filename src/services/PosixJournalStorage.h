#pragma once

#include "platform/JournalStorage.h"

namespace vell {

// Journals as files of a folder on the local disk, each locked with flock
// by the process that holds it. A journal's name ends in ".journal" only once
// it is locked, so that no start takes a journal that is being made.
class PosixJournalStorage : public JournalStorage {
public:
    explicit PosixJournalStorage(const QString &folder);

    std::unique_ptr<JournalFile> create() override;
    std::vector<std::unique_ptr<JournalFile>> takeAbandoned() override;
    void readSource(const QString &path, const std::function<void(QByteArray block)> &sink) override;

    QString folder() const { return folder_; }

private:
    void makeFolder();

    QString folder_;
    QByteArray native_;
};

} // namespace vell
