#pragma once
// Routes the program's help requests (context numbers, keywords, quit) to the help file. On Linux
// the help is opened with the desktop's handler: an HTML or PDF edition beside the named file when
// one is shipped, else the named file itself; when none exists the user is told.

#include <QString>
#include <QUrl>

#include <functional>

namespace kel {

// Help requests of the windows.
enum HelpCommandId : unsigned {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_INDEX = 0x0003,
    HELP_CONTEXTPOPUP = 0x0008,
    HELP_KEY = 0x0101,
};

// Calls of the help viewer they become.
enum HtmlHelpCommand : unsigned {
    HH_DISPLAY_TOPIC = 0,
    HH_DISPLAY_TOC = 1,
    HH_DISPLAY_INDEX = 2,
    HH_HELP_CONTEXT = 15,
    HH_CLOSE_ALL = 18,
};

struct HtmlHelpCall {
    HtmlHelpCommand command = HH_DISPLAY_TOPIC;
    qintptr data = 0;    // the context number for HH_HELP_CONTEXT
    bool noFile = false; // HH_CLOSE_ALL names no file
    bool operator==(const HtmlHelpCall&) const = default;
};

// The viewer call for a help request.
HtmlHelpCall MapHelpCommand(unsigned command, qintptr data);

class TUseHTMLHelp {
public:
    // The application's help file (the program sets "<program folder>/Kelvora 6 Help.chm").
    static void SetHelpFile(const QString& path);
    static QString HelpFile();
    // Opens URLs; by default QDesktopServices::openUrl. Tests install a recorder.
    static void SetOpener(std::function<bool(const QUrl&)> opener);

    // Handles a help request; always reports it as handled.
    static bool HelpCommand(unsigned command, qintptr data, const QString& keyword = {});
    // Performs one viewer call on the help file.
    static void HtmlHelp(const HtmlHelpCall& call, const QString& keyword = {});
    // The file that is opened for the help file: an .html or .pdf edition beside it, else the file
    // itself; empty when none exists.
    static QString ResolveHelpFile(const QString& helpFile);
    // What the user is told when ResolveHelpFile finds nothing: the folder and the names looked for.
    static QString MissingHelpText(const QString& helpFile);
};

// Help for a context number, as the windows' help buttons and F1 ask for it.
void ShowHelpContext(int context);

} // namespace kel
