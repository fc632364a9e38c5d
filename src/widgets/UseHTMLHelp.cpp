/*
 * Answers help requests by opening a local document in a viewer. A command is first mapped to a
 * call, then the help file is resolved to one that exists, an anchor is added where the format has
 * them, and the URL goes to the installed opener or else to the desktop. The file name and opener
 * are shared by the whole program under one mutex.
 */
#include "widgets/UseHTMLHelp.h"

#include "dsp/ErrorReporter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace kel {
namespace {

QMutex gHelpMutex;
QString gHelpFile;
std::function<bool(const QUrl&)> gOpener;

} // namespace

// An unknown command becomes a plain topic call with data 0, which opens the document at its
// start.
HtmlHelpCall MapHelpCommand(unsigned command, qintptr data) {
    switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        return {HH_HELP_CONTEXT, data, false};
    case HELP_QUIT:
        return {HH_CLOSE_ALL, 0, true};
    case HELP_KEY:
        return {HH_DISPLAY_INDEX, data, false};
    default:
        return {HH_DISPLAY_TOPIC, 0, false};
    }
}

void TUseHTMLHelp::SetHelpFile(const QString& path) {
    QMutexLocker lock(&gHelpMutex);
    gHelpFile = path;
}

QString TUseHTMLHelp::HelpFile() {
    QMutexLocker lock(&gHelpMutex);
    return gHelpFile;
}

void TUseHTMLHelp::SetOpener(std::function<bool(const QUrl&)> opener) {
    QMutexLocker lock(&gHelpMutex);
    gOpener = std::move(opener);
}

QString TUseHTMLHelp::ResolveHelpFile(const QString& helpFile) {
    if (helpFile.isEmpty()) return {};
    const QFileInfo info(helpFile);
    // Only the last suffix is dropped: "docs/a.b.hlp" is tried as "docs/a.b.html", then
    // "docs/a.b.pdf", then under its own name.
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    for (const QString& candidate : {base + QStringLiteral(".html"), base + QStringLiteral(".pdf"), helpFile})
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
    return {};
}

QString TUseHTMLHelp::MissingHelpText(const QString& helpFile) {
    if (helpFile.isEmpty()) return QStringLiteral("No help file is set.");
    // Say where it was looked for, so that a user who has the file knows where to put it.
    const QFileInfo info(helpFile);
    const QString base = info.completeBaseName();
    // One arg call fills all the places at once, so a "%1" inside a file name is not replaced in
    // turn.
    return QStringLiteral(
               "The help file \"%1\" was not found in %2 (looked for \"%3.html\", \"%3.pdf\" and \"%4\").")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath() + QLatin1Char('/')), base,
             info.fileName());
}

void TUseHTMLHelp::HtmlHelp(const HtmlHelpCall& call, const QString& keyword) {
    // An external viewer cannot be closed from here; the desktop keeps it as the user left it.
    if (call.command == HH_CLOSE_ALL) return;
    const QString named = HelpFile();
    const QString file = ResolveHelpFile(named);
    if (file.isEmpty()) {
        ReportMessage(MissingHelpText(named).toStdString());
        return;
    }
    QUrl url = QUrl::fromLocalFile(file);
    // Context 12 opens at "#context-12"; a PDF or other file opens without an anchor.
    if (file.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)) {
        // The HTML edition marks each help context and keyword with an anchor.
        if (call.command == HH_HELP_CONTEXT)
            url.setFragment(QStringLiteral("context-%1").arg(call.data));
        else if (call.command == HH_DISPLAY_INDEX && !keyword.isEmpty())
            url.setFragment(keyword);
    }
    // Copied under the lock but called after it is released: the mutex is not recursive, so an
    // opener that sets the help file would otherwise deadlock.
    std::function<bool(const QUrl&)> opener;
    {
        QMutexLocker lock(&gHelpMutex);
        opener = gOpener;
    }
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
}

// True means the command was taken, even if no file was found.
bool TUseHTMLHelp::HelpCommand(unsigned command, qintptr data, const QString& keyword) {
    HtmlHelp(MapHelpCommand(command, data), keyword);
    return true;
}

void ShowHelpContext(int context) {
    TUseHTMLHelp::HelpCommand(HELP_CONTEXT, context);
}

} // namespace kel
