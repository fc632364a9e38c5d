/*
 * Runs the save, open and folder dialogs and settles where each one starts. A suggested start is
 * first resolved to an existing place, then split into the folder to show and the name to
 * preselect. An accepted choice updates the remembered folder, in memory and in the settings file,
 * and the next dialog falls back on it. The settings file is read at most once until
 * ForgetSaveFolder clears the memory.
 */
#include "widgets/SaveFileDialog.h"

#include "io/IniFile.h"
#include "io/Paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace kel {

namespace {

// The remembered folder; unset until the first dialog of a run reads it from the settings file.
std::optional<QString>& Remembered() {
    // The optional tells "not read yet" from "read, but nothing stored", so an empty setting is
    // not read again for each dialog.
    static std::optional<QString> folder;
    return folder;
}

std::string SettingsFile() {
    std::string data;
    GetPublicDataFolder(data);
    return data.empty() ? std::string() : data + "Kelvora.ini";
}

const QString& LastFolder() {
    std::optional<QString>& folder = Remembered();
    if (!folder) {
        std::string stored;
        if (const std::string ini = SettingsFile(); !ini.empty())
            ConvertStoredPath(IniFile(ini).ReadString(kLastDialogFolderSection, kLastDialogFolderKey, ""),
                              stored);
        folder = QString::fromStdString(stored);
    }
    return *folder;
}

bool FolderThere(const QString& Folder) {
    return !Folder.isEmpty() && QFileInfo(Folder).isDir();
}

void RememberFolder(const QString& Folder) {
    // Cleaning first lets different spellings of one path compare equal: "/data/a/../b/" becomes
    // "/data/b", and choosing the same folder again does not rewrite the settings file.
    const QString folder = QDir::cleanPath(Folder);
    if (!QDir::isAbsolutePath(folder) || !FolderThere(folder) || folder == LastFolder()) return;
    // Set before the settings file is tried, so the choice holds for this run even when there is
    // no data folder to write to.
    Remembered() = folder;
    if (const std::string ini = SettingsFile(); !ini.empty())
        IniFile(ini).WriteString(kLastDialogFolderSection, kLastDialogFolderKey, folder.toStdString());
}

// The folder a dialog shows for Start, and the file it preselects (empty: none).
struct DialogPlace {
    QString Folder, File;
};
// An existing folder preselects nothing. "/data/run1.txt" in an existing "/data" gives Folder
// "/data" and File "run1.txt", whether or not the file exists.
DialogPlace PlaceOf(const QString& Start) {
    const QString begin = SaveDialogStart(Start);
    const QFileInfo info(begin);
    if (info.isDir()) return {begin, QString()};
    return {info.absolutePath(), info.fileName()};
}

// An open dialog for files or a folder (Mode); the folder of the first choice is remembered.
QStringList RunOpenDialog(QWidget* Parent, const QString& Title, const QString& Filter, const QString& Start,
                          QFileDialog::FileMode Mode) {
    const DialogPlace place = PlaceOf(Start);
    QFileDialog d(Parent, Title, place.Folder, Filter);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(Mode);
    if (Mode == QFileDialog::Directory) d.setOption(QFileDialog::ShowDirsOnly);
    if (!place.File.isEmpty()) d.selectFile(place.File);
    // Cancelling returns before anything is remembered.
    if (d.exec() != QDialog::Accepted) return {};
    const QStringList chosen = d.selectedFiles();
    if (!chosen.isEmpty()) {
        // In folder mode the choice itself is the folder to remember; taking its parent, as for a
        // file, would open the next dialog one level too high.
        if (Mode == QFileDialog::Directory)
            RememberFolder(chosen.first());
        else
            RememberFolder(QFileInfo(chosen.first()).absolutePath());
    }
    return chosen;
}

} // namespace

QString SaveDialogFolder() {
    // Existence is tested at each call, because the folder can vanish during a run. The stored
    // value is left alone, so it is used again once the folder is back.
    if (FolderThere(LastFolder())) return LastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (FolderThere(documents)) return documents;
    std::string data;
    GetPublicDataFolder(data);
    if (!data.empty()) return QDir::cleanPath(QString::fromStdString(data));
    return QDir::homePath();
}

void RememberSaveFolder(const QString& FileName) {
    const QFileInfo file(FileName);
    // A relative name is ignored, since absolutePath() would resolve it against the working
    // folder.
    if (file.isAbsolute()) RememberFolder(file.absolutePath());
}

void ForgetSaveFolder() {
    // Clears only the memory; the settings file keeps its entry.
    Remembered().reset();
}

QString SaveDialogStart(const QString& Start) {
    if (Start.isEmpty()) return SaveDialogFolder();
    const QFileInfo start(Start);
    if (start.isAbsolute()) {
        if (start.isDir()) return Start;
        if (FolderThere(start.absolutePath())) return Start;
    }
    // Only the last part of the name survives: "/gone/run1.txt" and "sub/run1.txt" both become
    // "run1.txt" in the fallback folder.
    return QDir(SaveDialogFolder()).filePath(start.fileName());
}

QString ChooseSaveFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                           const QString& Suffix, const QString& Start, QString* SelectedFilter) {
    const DialogPlace place = PlaceOf(Start);
    QFileDialog d(Parent, Title, place.Folder, Filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    if (!Suffix.isEmpty()) d.setDefaultSuffix(Suffix);
    if (SelectedFilter != nullptr && !SelectedFilter->isEmpty()) d.selectNameFilter(*SelectedFilter);
    if (!place.File.isEmpty()) d.selectFile(place.File);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
    // Written only after acceptance, so the caller's filter is unchanged when the dialog is
    // cancelled.
    if (SelectedFilter != nullptr) *SelectedFilter = d.selectedNameFilter();
    const QString chosen = d.selectedFiles().first();
    RememberSaveFolder(chosen);
    return chosen;
}

QStringList ChooseOpenFileNames(QWidget* Parent, const QString& Title, const QString& Filter,
                                const QString& Start) {
    return RunOpenDialog(Parent, Title, Filter, Start, QFileDialog::ExistingFiles);
}

QString ChooseOpenFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                           const QString& Start) {
    // value(0) gives an empty string for the empty list of a cancelled dialog, where first() would
    // need an element.
    return RunOpenDialog(Parent, Title, Filter, Start, QFileDialog::ExistingFile).value(0);
}

QString ChooseFolderName(QWidget* Parent, const QString& Title, const QString& Start) {
    return RunOpenDialog(Parent, Title, QString(), Start, QFileDialog::Directory).value(0);
}

} // namespace kel
