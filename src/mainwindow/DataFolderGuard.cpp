#include "mainwindow/DataFolderGuard.h"

#include "io/FileReplace.h"
#include "io/IniFile.h"
#include "io/Paths.h"
#include "widgets/SaveFileDialog.h"

#include <QDir>
#include <QLockFile>

#include <filesystem>
#include <set>
#include <string>

namespace kel {

namespace {

// The folders the program writes its own files into: the data folder, its subfolders (the microphone
// slots' copies, the calibration station's files) and the remembered folders of curve saves and dialogs.
std::set<std::string> FoldersToSweep(const std::string& data) {
    std::set<std::string> folders{data};
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(data, ec))
        if (std::error_code dec; e.is_directory(dec) && !e.is_symlink(dec)) folders.insert(e.path().string());
    const IniFile ini(std::filesystem::path(data) / "Kelvora.ini");
    for (const auto& [section, key] : {std::pair{"AutoInc", "Folder"}, std::pair{"FR", "ComprDir"},
                                       std::pair{kLastDialogFolderSection, kLastDialogFolderKey}}) {
        std::string folder;
        ConvertStoredPath(ini.ReadString(section, key, ""), folder);
        if (!folder.empty() && folder.front() == '/') folders.insert(folder);
    }
    return folders;
}

} // namespace

DataFolderGuard::DataFolderGuard(const QString& Folder) {
    if (Folder.isEmpty()) return;
    const QString folder = QDir::cleanPath(Folder);
    lock_ = std::make_unique<QLockFile>(QDir(folder).filePath("Kelvora.lock"));
    // Held for the whole run, however long: a lock is stale only when its process is gone.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock_->getLockInfo(&pid, &host, &app);
        if (lock_->error() == QLockFile::LockFailedError)
            otherCopy_ =
                QString("Another copy of Kelvora (process %1) is already running on the data folder "
                        "\"%2\".\n\nBoth copies save their settings to the same \"Kelvora.ini\": the "
                        "view settings of the copy that saves last replace those of the other. Close "
                        "one of them to keep your settings.")
                    .arg(pid)
                    .arg(folder);
    }
    // Temporary files of a running copy stay (their process still runs); only those of ended runs go.
    for (const std::string& f : FoldersToSweep(folder.toStdString())) swept_ += SweepStaleTemporaries(f);
}

DataFolderGuard::~DataFolderGuard() = default;

bool DataFolderGuard::Locked() const {
    return lock_ != nullptr && lock_->isLocked();
}

} // namespace kel
