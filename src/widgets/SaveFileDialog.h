#pragma once
// The file dialogs of every command that writes or reads a data file or a picture: where they open, and
// the folder they remember. A dialog never opens in the program's working folder (the folder it happened
// to be started from): it opens in the folder the user last saved into or took a file from, in this run
// or an earlier one (kept in "Kelvora.ini", [AutoInc] "LastDialogFolder"), else in the user's documents
// folder, else in the data folder. A suggested file whose folder was deleted meanwhile keeps its name and
// opens in that same fallback, so the user never sees a path he did not choose.
//
// Window thread only.

#include <QString>
#include <QStringList>

class QWidget;

namespace kel {

// The settings key of the remembered folder.
inline constexpr const char* kLastDialogFolderSection = "AutoInc";
inline constexpr const char* kLastDialogFolderKey = "LastDialogFolder";

// The folder a dialog opens in when the command suggests none (or one that is gone).
QString SaveDialogFolder();
// Remembers the folder of a file chosen in a dialog, here and in "Kelvora.ini" (a file in a folder that
// does not exist is ignored).
void RememberSaveFolder(const QString& FileName);
// Forgets what this run remembered, as at the start of a run: the next dialog reads the folder from
// "Kelvora.ini" again.
void ForgetSaveFolder();
// Where a dialog starts for a suggested Start: a folder that exists, or a file name in a folder that
// exists, as it is; a bare name, or a name in a missing folder, in SaveDialogFolder(); nothing in
// SaveDialogFolder() itself.
QString SaveDialogStart(const QString& Start);

// Shows a save dialog (Filter: ";;"-separated entries; SelectedFilter, when given, is the entry selected
// at the start and receives the one chosen; Suffix: added to a name typed without one) at
// SaveDialogStart(Start) and returns the file chosen, or an empty string when cancelled. The chosen
// file's folder is remembered.
QString ChooseSaveFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                           const QString& Suffix, const QString& Start = QString(),
                           QString* SelectedFilter = nullptr);
// Open dialogs for one file or several, and a folder picker, at SaveDialogStart(Start); empty when
// cancelled. The folder of what was chosen is remembered.
QString ChooseOpenFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                           const QString& Start = QString());
QStringList ChooseOpenFileNames(QWidget* Parent, const QString& Title, const QString& Filter,
                                const QString& Start = QString());
QString ChooseFolderName(QWidget* Parent, const QString& Title, const QString& Start = QString());

} // namespace kel
