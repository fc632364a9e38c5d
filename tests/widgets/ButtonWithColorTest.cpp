/*
 * Checks the bitmap button's stock kinds, its effect on the form around it, and its painted
 * pixels. A kind sets caption, modal result and default or cancel role; a click then either closes
 * the form, opens help, or raises OnClick and ends the dialog with that result. The help test
 * replaces the static opener and help file of TUseHTMLHelp, which outlive the test, and puts them
 * back at its end.
 */
#include "widgets/ButtonWithColor.h"
#include "widgets/UseHTMLHelp.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kel {
namespace {

// Only exact matches count, so pixels blended at antialiased edges are left out; alpha is ignored.
int CountColor(const QImage& img, QColor c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
}

TEST(ButtonWithColor, StockKinds) {
    TBitBtnWithColor ok;
    ok.SetKind(bkOK);
    EXPECT_EQ(ok.Kind(), bkOK);
    EXPECT_TRUE(ok.isDefault());
    EXPECT_EQ(ok.ModalResult(), 1);
    EXPECT_EQ(ok.text(), "OK");
    EXPECT_EQ(ok.NumGlyphs(), 2);

    TBitBtnWithColor no;
    // The caption has to be set before the kind, since a kind fills in its own text only where
    // there is none.
    no.setText("Keep");
    no.SetKind(bkNo);
    EXPECT_TRUE(no.Cancel());
    EXPECT_EQ(no.ModalResult(), 7);
    EXPECT_EQ(no.text(), "Keep"); // a caption already set stays

    // Changing the result or the glyph by hand turns a stock kind into bkCustom.
    ok.SetModalResult(0); // no longer the stock kind
    EXPECT_EQ(ok.Kind(), bkCustom);
    no.SetGlyph(QPixmap(8, 8));
    EXPECT_EQ(no.Kind(), bkCustom);

    // Values out of range are clamped rather than refused: 9 glyphs become 4, and a margin of -3
    // becomes -1.
    no.SetNumGlyphs(9);
    EXPECT_EQ(no.NumGlyphs(), 4);
    no.SetMargin(-3);
    EXPECT_EQ(no.Margin(), -1);
    no.SetMargin(2);
    EXPECT_EQ(no.Margin(), 2);
}

TEST(ButtonWithColor, CloseKindClosesItsFormWithoutOnClick) {
    QDialog form;
    // The form is the parent and deletes the button, so the test must not.
    auto* close = new TBitBtnWithColor(&form);
    close->SetKind(bkClose);
    int clicks = 0;
    QObject::connect(close, &TBitBtnWithColor::OnClick, [&] { ++clicks; });
    form.show();
    ASSERT_TRUE(form.isVisible());
    close->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(clicks, 0);
}

TEST(ButtonWithColor, ClickRaisesOnClickAndEndsADialogWithItsResult) {
    QDialog form;
    auto* yes = new TBitBtnWithColor(&form);
    yes->SetKind(bkYes);
    int clicks = 0;
    QObject::connect(yes, &TBitBtnWithColor::OnClick, [&] { ++clicks; });
    form.show();
    yes->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.result(), 6);
    EXPECT_FALSE(form.isVisible());
}

TEST(ButtonWithColor, EscPressesTheCancelButton) {
    QDialog form;
    auto* no = new TBitBtnWithColor(&form);
    no->SetKind(bkNo);
    int clicks = 0;
    QObject::connect(no, &TBitBtnWithColor::OnClick, [&] { ++clicks; });
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the form, not to the button, so the form has to find its cancel button
    // itself.
    QApplication::sendEvent(&form, &esc);
    EXPECT_EQ(clicks, 1);
    // A plain QDialog rejected by Esc would have the result 0; 7 shows that the button's result
    // was used.
    EXPECT_EQ(form.result(), 7);
}

TEST(ButtonWithColor, HelpKindOpensTheNearestHelpContext) {
    std::vector<QUrl> opened;
    TUseHTMLHelp::SetOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    QTemporaryDir dir;
    // An empty page is created under the .html name, while the help file set below carries the
    // .chm name, which is never created.
    const QString html = dir.filePath("Kelvora Help.html");
    QFile(html).open(QIODevice::WriteOnly);
    TUseHTMLHelp::SetHelpFile(dir.filePath("Kelvora Help.chm"));

    QWidget form;
    // Neither the button nor its panel has a context, so the search must climb two parents to find
    // 50.
    form.setProperty("HelpContext", 50);
    auto* panel = new QWidget(&form);
    auto* help = new TBitBtnWithColor(panel);
    help->SetKind(bkHelp);
    int clicks = 0;
    QObject::connect(help, &TBitBtnWithColor::OnClick, [&] { ++clicks; });
    help->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].fragment(), "context-50");
    EXPECT_EQ(clicks, 0);

    // The opener refers to the local vector, so it must be gone before this function returns.
    TUseHTMLHelp::SetOpener(nullptr);
    TUseHTMLHelp::SetHelpFile({});
}

TEST(ButtonWithColor, PaintsItsFaceAndDisabledGlyphOnItsColour) {
    const QColor infoBk(0xFF, 0xFF, 0xE1); // the tool-tip background colour
    TBitBtnWithColor b;
    b.resize(80, 30);
    b.setText("Go");
    QPixmap glyph(16, 16); // one image: red square on a white (transparent) corner colour
    glyph.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is handed to the button.
        QPainter p(&glyph);
        p.fillRect(4, 4, 8, 8, Qt::red);
    }
    b.SetGlyph(glyph);
    b.SetColor(infoBk);
    const QImage enabled = b.grab().toImage();
    EXPECT_GT(CountColor(enabled, infoBk), 80 * 30 / 2);
    EXPECT_GT(CountColor(enabled, Qt::red), 40); // the glyph's up image
    // Its transparent colour is not painted: around the red square lies the button's colour.
    QRect red;
    // Uniting the single pixels gives the bounding box of the red square; it stays empty if none
    // was painted.
    for (int y = 0; y < enabled.height(); ++y)
        for (int x = 0; x < enabled.width(); ++x)
            if (enabled.pixelColor(x, y) == QColor(Qt::red)) red |= QRect(x, y, 1, 1);
    ASSERT_FALSE(red.isEmpty());
    // The glyph has a white border of 4 pixels around the square, so a point 2 pixels outside its
    // corner is still within the glyph and shows whether white was left out.
    EXPECT_EQ(enabled.pixelColor(red.left() - 2, red.top() - 2).rgb(), infoBk.rgb());

    b.setEnabled(false);
    const QImage disabled = b.grab().toImage();
    EXPECT_GT(CountColor(disabled, infoBk), 80 * 30 / 2); // still on its own colour
    EXPECT_EQ(CountColor(disabled, Qt::red), 0);          // the glyph in its disabled image
}

} // namespace
} // namespace kel
