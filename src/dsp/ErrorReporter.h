#pragma once
// Library and engine code never shows a dialog: it reports the user-facing text through this seam,
// and the window layer shows it on its own thread. Reporters must be callable from any thread.

#include <string>

namespace kel {

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // An OK-only message (the program's "Kelvora Message" box).
    virtual void ShowMessage(const std::string& text) = 0;
};

// Installs the process-wide reporter (nullptr restores the default, which writes to stderr).
// The reporter must outlive every call that may reach it.
void SetErrorReporter(ErrorReporter* reporter);
ErrorReporter& GetErrorReporter();

// Shorthand for GetErrorReporter().ShowMessage(text).
void ReportMessage(const std::string& text);

} // namespace kel
