#pragma once
// The two print paths every window uses: a window's picture printed as one bitmap (PrintFormImage), and
// a composed chart picture printed on one page (PrintPicture, the graph print of the snapshot command).
// The page geometry is kept in plain functions so that it can be checked without a printer.
//
// Window thread only.

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>

class QComboBox;
class QPainter;
class QPrinter;
class QPushButton;
class QWidget;

namespace kel {

enum class PrintScale {
    None,         // the bitmap's own pixels, one per printer dot
    Proportional, // three quarters of the size the screen resolution gives
    Fit,          // as large as the page allows, aspect kept
};

// Where a bitmap of ImagePx pixels, made at FormDpi, lands on a page of PagePx printer dots whose
// resolution is PrinterDpiX x PrinterDpiY. Centred horizontally; the top margin equals the side margin
// but never more than a sixth of the page height. Whatever the scale asks, the picture is shrunk (aspect
// kept) until it fits the page, so no part is cut off.
QRect FormImagePrintRect(QSize ImagePx, double FormDpi, QSize PagePx, double PrinterDpiX, double PrinterDpiY,
                         PrintScale Scale);

// Where a composed chart picture of PicturePx lands on a page PagePx wide and high: left margin a ninth
// of the page width in portrait and an eleventh in landscape, right margin an eleventh, top margin a
// ninth; the height follows the aspect ratio, and a picture too tall for the page is shrunk (and centred
// between the side margins) so that its bottom stays a ninth of the width above the page's end.
QRect PicturePrintRect(QSize PicturePx, QSize PagePx, bool Landscape);

// A window's picture as the print path takes it: the window, and beside it (2 pixels apart) the panel
// when one is given; the whole filled with the window's background first.
QImage GetFormImage(QWidget* Form, QWidget* Panel);

// Prints Image as one page on Printer (already set up by its dialog). False when no page could be
// started (the printer is not usable); the job is ended on every path.
bool PrintFormImage(QPrinter& Printer, const QImage& Image, double FormDpi, PrintScale Scale);

// Prints a picture of PicturePx, drawn by Paint in pixels from the origin, as one page with the margins
// of PicturePrintRect. False when no page could be started.
bool PrintPicture(QPrinter& Printer, QSize PicturePx, const std::function<void(QPainter&)>& Paint);

// "Printer Setup": the current printer, one of the system's or "PDF file" (each job then asks for its
// file), and its page (paper, orientation, margins) through the page set-up dialog. The form works on
// the printer it is given; Apply sets the chosen printer on it.
class TPrinterSetupForm : public QDialog {
    Q_OBJECT
public:
    // The last entry of the printer list.
    static constexpr const char* kPdfFile = "PDF file";

    TPrinterSetupForm(QWidget* Parent, QPrinter& Printer, const QStringList& PrinterNames);
    void Apply();

    QComboBox* cbPrinter = nullptr;
    QPushButton* btnPage = nullptr;

private:
    QPrinter& printer_;
};

} // namespace kel
