#pragma once
// The main window's side of saving and exporting: hands the save commands (curves/MainSaves) the
// window's series, run state and dialogs, and connects the File menu's save entries to them.
//
// Window thread only.

namespace kel {

class TEasyAnalyzerForm;
class TMainSaves;

// Creates the commands as a child of the window and connects them; the window's creation calls it once.
TMainSaves* InstallMainWindowSaves(TEasyAnalyzerForm& form);

} // namespace kel
