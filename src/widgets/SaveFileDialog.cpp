#include "widgets/SaveFileDialog.h"

#include "io/Paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace kel {

namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

bool FolderThere(const QString& Folder) {
    return !Folder.isEmpty() && QFileInfo(Folder).isDir();
}

} // namespace

QString SaveDialogFolder() {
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
    if (file.isAbsolute() && FolderThere(file.absolutePath())) LastFolder() = file.absolutePath();
}

void ForgetSaveFolder() {
    LastFolder().clear();
}

QString SaveDialogStart(const QString& Start) {
    if (Start.isEmpty()) return SaveDialogFolder();
    const QFileInfo start(Start);
    if (start.isAbsolute()) {
        if (start.isDir()) return Start;
        if (FolderThere(start.absolutePath())) return Start;
    }
    return QDir(SaveDialogFolder()).filePath(start.fileName());
}

QString ChooseSaveFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                           const QString& Suffix, const QString& Start, QString* SelectedFilter) {
    const QString begin = SaveDialogStart(Start);
    const QFileInfo info(begin);
    QFileDialog d(Parent, Title, info.isDir() ? begin : info.absolutePath(), Filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    if (!Suffix.isEmpty()) d.setDefaultSuffix(Suffix);
    if (SelectedFilter != nullptr && !SelectedFilter->isEmpty()) d.selectNameFilter(*SelectedFilter);
    if (!info.isDir()) d.selectFile(info.fileName());
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
    if (SelectedFilter != nullptr) *SelectedFilter = d.selectedNameFilter();
    const QString chosen = d.selectedFiles().first();
    RememberSaveFolder(chosen);
    return chosen;
}

} // namespace kel
