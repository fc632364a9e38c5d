// The end of the program: when the main window closes, every other window goes with it and the
// message loop ends, whatever windows are open or hidden then.

#include "mainwindow/EAmain.h"

#include <QApplication>
#include <QPointer>

#include <vector>

namespace kel {

void TEasyAnalyzerForm::CloseOtherWindows() {
    // The board test and the station hide this window, and any of its windows may be open when the
    // program ends: none of them outlives it, and each gets its own close (a window's close may close
    // another). Windows without an owner (the message board) go when the loop has ended.
    auto ours = [this](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
            if (p == this) return true;
        return false;
    };
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && ours(w)) windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows)
        if (w && w->isVisible()) w->close();
    // A window whose close brings this one back (the waterfall's return) does not keep it shown.
    hide();
}

int RunMessageLoop(TEasyAnalyzerForm& form) {
    if (form.IsClosed()) return 0;
    // Queued: the loop ends once the close that asked for it is over.
    QObject::connect(
        &form, &TEasyAnalyzerForm::Closed, QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    return QApplication::exec();
}

} // namespace kel
