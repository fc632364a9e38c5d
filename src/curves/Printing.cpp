/*
 * Puts a picture on a single printed page. For a window, GetFormImage grabs the widgets into a
 * bitmap and PrintFormImage draws it into the rectangle from FormImagePrintRect. For a chart,
 * PrintPicture maps the painter onto the rectangle from PicturePrintRect and lets a callback draw
 * in picture pixels. Both rectangles are in printer dots and empty when a size is empty.
 * TPrinterSetupForm chooses the printer and page beforehand.
 */
#include "curves/Printing.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// Shrinks Size (aspect kept) until it fits Box; a size that fits is returned as it is.
QSize ShrinkToFit(QSize Size, QSize Box) {
    if (Size.width() <= Box.width() && Size.height() <= Box.height()) return Size;
    return Size.scaled(Box, Qt::KeepAspectRatio);
}

} // namespace

QRect FormImagePrintRect(QSize ImagePx, double FormDpi, QSize PagePx, double PrinterDpiX, double PrinterDpiY,
                         PrintScale Scale) {
    if (ImagePx.isEmpty() || PagePx.isEmpty()) return {};
    // Written as a negation so that NaN also falls back to 96.
    if (!(FormDpi > 0)) FormDpi = 96;
    const double w = ImagePx.width(), h = ImagePx.height();
    QSize printed;
    switch (Scale) {
    // An image 800 pixels wide at 96 dpi on a 600 dpi printer gets 800 * 3 * 600 / 384 = 3750
    // dots. That is 6.25 inches, three quarters of its 8.33 inches on screen.
    case PrintScale::Proportional:
        printed =
            QSize(Round(w * 3 * PrinterDpiX / (FormDpi * 4)), Round(h * 3 * PrinterDpiY / (FormDpi * 4)));
        break;
    case PrintScale::Fit: {
        // Full page height is tried first, then full width if that comes out too wide. An 800 x
        // 600 image on a 4800 x 6600 page would need a width of 8800, so it becomes 4800 x 3600.
        const int width = Round(w * PagePx.height() / h);
        if (width < PagePx.width())
            printed = QSize(width, PagePx.height());
        else
            printed = QSize(PagePx.width(), Round(h * PagePx.width() / w));
        break;
    }
    case PrintScale::None:
        printed = ImagePx;
        break;
    }
    // At least one dot each way, as rounding can bring a thin image down to 0.
    printed = ShrinkToFit(printed.expandedTo(QSize(1, 1)), PagePx);
    int left = (PagePx.width() - printed.width()) / 2;
    const int top = std::min(left, PagePx.height() / 6);
    // For an 800 x 1000 picture on a 1000 x 1000 page, left and top are 100 and the bottom would
    // be at 1100. It is scaled to 720 x 900 and left becomes 140, while top stays at 100.
    if (top + printed.height() > PagePx.height()) {
        // The top margin would push the bottom off the page: shrink into the room below the margin.
        printed = printed.scaled(QSize(PagePx.width(), PagePx.height() - top), Qt::KeepAspectRatio);
        left = (PagePx.width() - printed.width()) / 2;
    }
    return QRect(QPoint(left, top), printed);
}

QRect PicturePrintRect(QSize PicturePx, QSize PagePx, bool Landscape) {
    if (PicturePx.isEmpty() || PagePx.isEmpty()) return {};
    const int pw = PagePx.width();
    const int left = Landscape ? pw / 11 : pw / 9;
    const int top = pw / 9;
    const int right = pw - pw / 11;
    const int width = right - left;
    int height = Round(double(PicturePx.height()) * width / PicturePx.width());
    const int room = PagePx.height() - top - pw / 9;
    // With no room between the margins there is nothing to shrink into, so the full-width size is
    // returned.
    if (height <= room || room <= 0) return QRect(left, top, width, height);
    // Too tall for the page: as high as the room allows, centred between the side margins.
    height = room;
    // On a 990 x 1400 portrait page the width is 790 and the room 1180. A 790 x 1580 picture
    // becomes 590 x 1180, and left moves from 110 to 210.
    const int narrower = Round(double(PicturePx.width()) * height / PicturePx.height());
    return QRect(left + (width - narrower) / 2, top, narrower, height);
}

QImage GetFormImage(QWidget* Form, QWidget* Panel) {
    if (Form == nullptr) return {};
    const QPixmap form = Form->grab();
    const QPixmap panel = Panel != nullptr ? Panel->grab() : QPixmap();
    // The 4 extra pixels are the gap of 2 before the panel and 2 more to its right.
    const int width = form.width() + (panel.isNull() ? 0 : panel.width() + 4);
    const int height = std::max(form.height(), panel.isNull() ? 0 : panel.height()) + 1;
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the gap and the extra bottom row need this fill.
    image.fill(Form->palette().color(Form->backgroundRole()));
    QPainter p(&image);
    p.drawPixmap(0, 0, form);
    if (!panel.isNull()) p.drawPixmap(form.width() + 2, 0, panel);
    return image;
}

bool PrintFormImage(QPrinter& Printer, const QImage& Image, double FormDpi, PrintScale Scale) {
    if (Image.isNull()) return false;
    QPainter p;
    if (!p.begin(&Printer)) return false;
    const QRect page = p.viewport();
    const QRect target = FormImagePrintRect(Image.size(), FormDpi, page.size(), Printer.logicalDpiX(),
                                            Printer.logicalDpiY(), Scale);
    p.drawImage(target, Image);
    return p.end();
}

bool PrintPicture(QPrinter& Printer, QSize PicturePx, const std::function<void(QPainter&)>& Paint) {
    if (PicturePx.isEmpty()) return false;
    QPainter p;
    if (!p.begin(&Printer)) return false;
    const QRect page = p.viewport();
    const bool landscape = Printer.pageLayout().orientation() == QPageLayout::Landscape;
    const QRect target = PicturePrintRect(PicturePx, page.size(), landscape);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Translation comes before scaling because the target's corner is in printer dots; the other
    // way round it would be scaled too.
    p.translate(target.topLeft());
    p.scale(double(target.width()) / PicturePx.width(), double(target.height()) / PicturePx.height());
    if (Paint) Paint(p);
    return p.end();
}

TPrinterSetupForm::TPrinterSetupForm(QWidget* Parent, QPrinter& Printer, const QStringList& PrinterNames)
    : QDialog(Parent), printer_(Printer) {
    setObjectName("PrinterSetupForm");
    setWindowTitle("Printer Setup");
    auto* col = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Printer:", this));
    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName("cbPrinter");
    cbPrinter->addItems(PrinterNames);
    cbPrinter->addItem(kPdfFile);
    // The selection falls back from the printer's own setting to the system default, and to the
    // first entry when neither is listed.
    QString current =
        Printer.outputFormat() == QPrinter::PdfFormat ? QString(kPdfFile) : Printer.printerName();
    if (current.isEmpty()) current = QPrinterInfo::defaultPrinterName();
    const int at = cbPrinter->findText(current);
    cbPrinter->setCurrentIndex(at >= 0 ? at : 0);
    row->addWidget(cbPrinter, 1);
    col->addLayout(row);
    btnPage = new QPushButton("Page...", this);
    btnPage->setObjectName("btnPage");
    // The page is set for the printer chosen, whose paper sizes it offers.
    connect(btnPage, &QPushButton::clicked, this, [this] {
        // This changes the printer at once, and cancelling the form afterwards does not undo it.
        Apply();
        QPageSetupDialog(&printer_, this).exec();
    });
    col->addWidget(btnPage, 0, Qt::AlignLeft);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK only closes the form as accepted. Apply is not connected to it, so the caller has to call
    // it.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(buttons);
}

void TPrinterSetupForm::Apply() {
    if (cbPrinter->currentText() == kPdfFile) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
    } else {
        // The printer may still be in PDF format from an earlier choice, so the format is set back
        // before the name.
        printer_.setOutputFormat(QPrinter::NativeFormat);
        printer_.setPrinterName(cbPrinter->currentText());
    }
}

} // namespace kel
