#include "mainwindow/FormPrint.h"

#include "curves/Printing.h"
#include "mainwindow/Relayout.h"

#include <QWidget>

namespace kel {

namespace {

// Puts the window away for its picture and brings it back, legend included, however the picture ends.
class AwayForPrint {
public:
    AwayForPrint(QWidget& Window, QWidget* Legend, bool Legends)
        : window_(Window), legend_(Legend), wasShown_(Window.isVisible()),
          legendWasShown_(Legend != nullptr && !Legend->isHidden()) {
        saved_.MainWasMaximized = Window.isMaximized();
        window_.hide();
        if (saved_.MainWasMaximized) {
            // Its normal bounds, so that the picture shows the window as it is laid out un-maximised.
            const QRect normal = window_.normalGeometry();
            window_.setWindowState(window_.windowState() & ~Qt::WindowMaximized);
            if (normal.isValid()) window_.setGeometry(normal);
        } else {
            ParkAndRelayout(window_, saved_);
        }
        if (legend_ != nullptr) legend_->setVisible(Legends);
        PostResizeMessage(window_);
    }
    ~AwayForPrint() {
        if (legend_ != nullptr) legend_->setVisible(legendWasShown_);
        if (saved_.MainWasMaximized) {
            // Maximised again, as the user had it.
            if (wasShown_)
                window_.showMaximized();
            else
                window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
        } else {
            RestoreBounds(window_, saved_);
            if (wasShown_) window_.show();
        }
        PostResizeMessage(window_);
    }
    AwayForPrint(const AwayForPrint&) = delete;
    AwayForPrint& operator=(const AwayForPrint&) = delete;

private:
    QWidget& window_;
    QWidget* legend_;
    bool wasShown_;
    bool legendWasShown_;
    SavedBounds saved_;
};

} // namespace

QImage FormPrintImage(QWidget& Window, QWidget* Legend, bool Legends) {
    AwayForPrint away(Window, Legend, Legends);
    return GetFormImage(&Window, nullptr);
}

} // namespace kel
