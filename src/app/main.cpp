// Program entry: the splash, the application object, the windows in their order, the message loop.

#include "io/Paths.h"
#include "mainwindow/DataFolderGuard.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/SmallDialogs.h"
#include "views3d/WaterfallForm.h"
#include "widgets/AppMessage.h"
#include "widgets/MsgBoard.h"
#include "widgets/TimedMessageUnit.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>

#include <memory>
#include <string>

namespace {

QPixmap SplashPicture() {
    QPixmap pix(420, 220);
    pix.fill(QColor(0x20, 0x40, 0x70));
    QPainter p(&pix);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(30);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pix.rect().adjusted(0, 0, 0, -50), Qt::AlignCenter, "Kelvora");
    f.setPointSize(10);
    f.setBold(false);
    p.setFont(f);
    p.drawText(pix.rect().adjusted(0, 90, 0, 0), Qt::AlignCenter, "starting up, please wait");
    return pix;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The data folder is this copy's (or it hears of the other copy) and is cleared of what a killed
    // save left behind, before anything reads or writes there.
    std::string dataFolder;
    kel::GetPublicDataFolder(dataFolder);
    const kel::DataFolderGuard dataFolderGuard(QString::fromStdString(dataFolder));
    if (!dataFolderGuard.OtherCopyMessage().isEmpty())
        kel::ShowAppMessage(dataFolderGuard.OtherCopyMessage());
    auto* splash = new kel::TSplash(SplashPicture());
    splash->show();
    app.processEvents();
    QApplication::setApplicationName("Kelvora");

    // The window types the main window offers, then the main window first (it is the main window of the
    // program), then the auxiliary windows that exist, each once.
    kel::RegisterWaterfallForm();
    kel::TEasyAnalyzerForm form;
    // Created here so that other threads find it; owned by the program like the other windows.
    const std::unique_ptr<kel::TMessageBoard> board(kel::TMessageBoard::Board(0));
    const std::unique_ptr<kel::TTimedMessageForm> timedMessage(kel::TTimedMessageForm::Instance());

    form.BeginSplashHandOver(splash);
    // Ends when the main window closes, also while other windows are open or it is itself hidden.
    return kel::RunMessageLoop(form);
}
