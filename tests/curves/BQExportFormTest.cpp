// The biquad export window: saving and copying the listing.

#include "curves/BQExportForm.h"
#include "io/IoTestFolder.h"
#include "widgets/ChartTestApp.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace kel {
namespace {

// The application must exist before the widgets the fixture holds.
struct QtAppFirst {
    QtAppFirst() { test::EnsureQtApp(); }
};

// Bases are constructed before members, so QtAppFirst has run by the time form is built; a call in
// the constructor body alone would come too late.
struct BQExport : ::testing::Test, QtAppFirst {
    BQExport() {
        test::EnsureQtApp();
        form.SetText("biquad1,\r\nb0=1,\r\nb1=0,\r\n");
        form.ReportError = [this](const QString& why) { errors << why; };
    }
    test::IoTestFolder dir;
    TBQExportForm form;
    QStringList errors;
};

TEST_F(BQExport, SavesTheLinesReplacingAnOldFileAndCancelWritesNothing) {
    EXPECT_EQ(form.windowTitle(), "Export EQ BiQuad Parameters");
    EXPECT_TRUE(form.Memo1->isReadOnly());
    // The old text is longer than the listing, so a save that overwrote without truncating would
    // leave a tail and fail the comparison.
    const std::string file = dir.Write("eq.txt", "an older listing that is longer than the new one\r\n");
    form.ChooseSaveFile = [&] { return QString::fromStdString(file); };
    form.File1->trigger();
    EXPECT_EQ(test::IoTestFolder::Read(file), "biquad1,\r\nb0=1,\r\nb1=0,\r\n");

    // An empty path stands for a cancelled dialog; the one entry counted is eq.txt.
    form.ChooseSaveFile = [] { return QString(); };
    EXPECT_FALSE(form.File1Click());
    EXPECT_EQ(dir.EntryCount(), 1u);

    // The folder "no" doesn't exist, so the save fails. A count of exactly one error also shows
    // that cancelling reported none.
    form.ChooseSaveFile = [&] { return QString::fromStdString((dir.Path() / "no" / "x.txt").string()); };
    EXPECT_FALSE(form.File1Click());
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(BQExport, CopiesOnlyWhatIsSelected) {
    QClipboard* clip = QGuiApplication::clipboard();
    // Known text makes an unwanted overwrite visible when nothing is selected.
    clip->setText("before");
    form.Copy1->trigger();
    EXPECT_EQ(clip->text(), "before");
    form.SelectAll1->trigger();
    form.Copy1->trigger();
    // The text widget holds lines as blocks, so CRLF comes back as a bare newline.
    EXPECT_EQ(clip->text(), "biquad1,\nb0=1,\nb1=0,\n");
}

} // namespace
} // namespace kel
