#pragma once
// The main window's picture for "Print Form". The window is put out of sight while its picture is taken
// at its normal size: a maximised window is un-maximised first, any other is parked off-screen and laid
// out again. The overlay legend beside the response chart is shown or hidden as the user chose. On
// every way out the legend, the window's place and size and its maximised state are put back as they
// were, and a window that was shown is shown again.
//
// Window thread only.

#include <QImage>

class QWidget;

namespace kel {

// Legend: the overlay legend panel (null when there is none); Legends: whether it is in the picture.
QImage FormPrintImage(QWidget& Window, QWidget* Legend, bool Legends);

} // namespace kel
