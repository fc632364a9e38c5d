#pragma once
// What the program does with its data folder before anything else at start: it takes the folder's lock
// file ("Kelvora.lock"), so that a second copy started on the same folder learns of the first (both
// would write "Kelvora.ini", and the copy that saves last would silently overwrite the other's view
// settings), and it removes the temporary files that an earlier run killed in the middle of a save left
// behind, in the data folder, its subfolders and the folders the settings remember for curve saves.
//
// Window thread only; one guard lives as long as the program.

#include <QString>

#include <memory>

class QLockFile;

namespace kel {

class DataFolderGuard {
public:
    // Folder: the data folder (with or without a trailing "/"); empty: nothing is locked or swept.
    explicit DataFolderGuard(const QString& Folder);
    ~DataFolderGuard();
    DataFolderGuard(const DataFolderGuard&) = delete;
    DataFolderGuard& operator=(const DataFolderGuard&) = delete;

    // True while this copy holds the lock (it is released when the guard goes).
    bool Locked() const;
    // The message for the user when another running copy holds the lock; empty otherwise.
    const QString& OtherCopyMessage() const { return otherCopy_; }
    // How many stale temporary files were removed.
    int Swept() const { return swept_; }

private:
    std::unique_ptr<QLockFile> lock_;
    QString otherCopy_;
    int swept_ = 0;
};

} // namespace kel
