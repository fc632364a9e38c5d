// Print geometry of the two print paths, and real print jobs into PDF files.

#include "curves/Printing.h"
#include "io/IoTestFolder.h"
#include "widgets/ChartTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(FormImagePrintRect, ScalesCentresAndClampsTheTop) {
    const QSize a4(4960, 7016); // A4 at 600 dpi
    const struct {
        const char* what;
        QSize image;
        QSize page;
        PrintScale scale;
        QRect expected;
    } cases[] = {
        // Three quarters of the screen size: 800 px at 96 dpi on 600 dpi = 3750 dots.
        {"proportional", {800, 600}, a4, PrintScale::Proportional, {605, 605, 3750, 2813}},
        // The top margin never exceeds a sixth of the page height.
        {"narrow", {100, 100}, {4960, 1200}, PrintScale::None, {2430, 200, 100, 100}},
        // To fit: a tall picture is limited by the page height (below its top margin), a wide one by
        // the page width.
        {"fit tall", {100, 1000}, {1000, 1400}, PrintScale::Fit, {442, 233, 116, 1167}},
        {"fit wide", {1000, 100}, {1000, 1400}, PrintScale::Fit, {0, 0, 1000, 100}},
        // Larger than the page at its own size: shrunk to the page, never cut.
        {"oversize", {2000, 500}, {1000, 1400}, PrintScale::None, {0, 0, 1000, 250}},
        {"oversize proportional", {2000, 1000}, {1000, 1400}, PrintScale::Proportional, {0, 0, 1000, 500}},
    };
    for (const auto& c : cases) {
        const QRect r = FormImagePrintRect(c.image, 96, c.page, 600, 600, c.scale);
        EXPECT_EQ(r, c.expected) << c.what;
        EXPECT_TRUE(QRect(QPoint(0, 0), c.page).contains(r)) << c.what;
    }
    EXPECT_TRUE(FormImagePrintRect({}, 96, a4, 600, 600, PrintScale::Fit).isNull());
}

TEST(PicturePrintRect, MarginsFollowTheOrientationAndTallPicturesShrink) {
    // Portrait: left a ninth, right an eleventh, top a ninth of the width.
    EXPECT_EQ(PicturePrintRect({720, 309}, {4950, 7000}, false), QRect(550, 550, 3950, 1695));
    // Landscape: both sides an eleventh.
    const QRect land = PicturePrintRect({720, 309}, {7000, 4950}, true);
    EXPECT_EQ(land.left(), 7000 / 11);
    EXPECT_EQ(7000 - (land.left() + land.width()), 7000 / 11);
    EXPECT_EQ(land.top(), 7000 / 9);
    EXPECT_EQ(land.height(), std::lround(309.0 * land.width() / 720));
    // A tall composed picture stays on the page, aspect kept, centred between the margins.
    const QRect tall = PicturePrintRect({720, 2000}, {4950, 7000}, false);
    EXPECT_LE(tall.top() + tall.height(), 7000 - 4950 / 9);
    EXPECT_NEAR(double(tall.width()) / tall.height(), 720.0 / 2000, 0.01);
    EXPECT_EQ(tall.left() - 550, 4950 - 4950 / 11 - (tall.left() + tall.width()));
}

// The application must exist before the widgets the fixture holds.
struct QtAppFirst {
    QtAppFirst() { test::EnsureQtApp(); }
};

struct PrintToPdf : ::testing::Test, QtAppFirst {
    PrintToPdf() {
        test::EnsureQtApp();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(dir.File("out.pdf")));
    }
    bool PrintedPdf() const {
        const std::string bytes = test::IoTestFolder::Read(dir.File("out.pdf"));
        return bytes.rfind("%PDF", 0) == 0 && bytes.size() > 500;
    }
    test::IoTestFolder dir;
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(PrintToPdf, AWindowPicturePrints) {
    QLabel form("A window to print");
    form.resize(300, 120);
    QLabel panel("legends");
    panel.resize(80, 160);
    const QImage image = GetFormImage(&form, &panel);
    EXPECT_EQ(image.size(), QSize(300 + 80 + 4, 161));
    ASSERT_TRUE(PrintFormImage(printer, image, 96, PrintScale::Proportional));
    EXPECT_TRUE(PrintedPdf());
}

TEST_F(PrintToPdf, AComposedPicturePrintsOnOnePage) {
    bool painted = false;
    ASSERT_TRUE(PrintPicture(printer, {720, 309}, [&](QPainter& p) {
        painted = true;
        p.drawRect(0, 0, 719, 308);
    }));
    EXPECT_TRUE(painted);
    EXPECT_TRUE(PrintedPdf());
}

TEST_F(PrintToPdf, PrinterSetupChoosesASystemPrinterOrAPdfFile) {
    printer.setOutputFormat(QPrinter::NativeFormat);
    TPrinterSetupForm form(nullptr, printer, {"Office", "Lab"});
    ASSERT_EQ(form.cbPrinter->count(), 3);
    EXPECT_EQ(form.cbPrinter->itemText(2), "PDF file");
    form.cbPrinter->setCurrentIndex(2);
    form.Apply();
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    // Opened again on a PDF printer, the form shows that choice.
    TPrinterSetupForm again(nullptr, printer, {"Office", "Lab"});
    EXPECT_EQ(again.cbPrinter->currentText(), "PDF file");
}

} // namespace
} // namespace kel
