// The small dialogs offscreen: result codes, the three-button box, the text editor's mode, the
// auto-increment set-up with its sanitiser and preview, the offset and the value dialog.
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/SaveDialogs.h"

#include "mainwindow/LiveViewsHost.h"

#include "widgets/ButtonWithColor.h"

#include "io/IniFile.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/TitleEdit.h"
#include "windows/WindowTestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

namespace kel {
namespace {

// The tests share a fixture because each dialog is a widget and some of them read or write the
// settings file. The folder names `folder` and `elsewhere` and the settings path from `Ini()` are
// inherited.
class SmallDialogsTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        // The application object has to exist before a test body builds its first dialog; Qt ends
        // the process when a widget is made without one.
        test::EnsureQtApp();
        WindowTestHome::SetUp();
    }
};

TEST_F(SmallDialogsTest, ResultCodesOfEachButton) {
    TCustomModalForm custom;
    TTextEditorForm editor;
    TTitleEditForm title;
    TfrmSnapOptions snap;
    TAboutBox about;
    // One row per way out of a dialog. The codes are the dialogs' own: a cancel or a frame close
    // gives 2 here, where a plain QDialog would give 0 (Rejected), and the about box gives 1
    // however it is closed. Rows share dialogs, so a press must not rely on what an earlier row
    // left behind.
    struct Case {
        const char* what;
        QDialog* dialog;
        std::function<void()> press;
        int result;
    } cases[] = {
        {"custom Button1", &custom, [&] { custom.Button1->click(); }, 1},
        {"custom Button2", &custom, [&] { custom.Button2->click(); }, -1},
        {"custom Button3", &custom, [&] { custom.Button3->click(); }, 3},
        {"custom cancel", &custom, [&] { custom.BitBtn1->click(); }, 2},
        {"custom frame close", &custom, [&] { custom.close(); }, 2},
        {"editor Done", &editor, [&] { editor.SetDoneMode(true), editor.btnDone->click(); }, 1},
        {"editor Save", &editor, [&] { editor.btnOkSave->click(); }, 6},
        {"editor Cancel", &editor, [&] { editor.btnCancel->click(); }, 2},
        {"title ok", &title, [&] { title.BitBtn1->click(); }, 1},
        {"title Enter", &title, [&] { emit title.Edit1->returnPressed(); }, 1},
        {"title frame close", &title, [&] { title.close(); }, 2},
        {"snapshot Ok", &snap, [&] { snap.BitBtn1->click(); }, 1},
        {"snapshot cancel", &snap, [&] { snap.btnCancel->click(); }, 2},
        {"about OK", &about, [&] { about.Panel2->click(); }, 1},
        {"about closed", &about, [&] { about.close(); }, 1},
    };
    for (const Case& c : cases) {
        // Shown again for each row, since the row before may have closed the same dialog.
        c.dialog->show();
        // 99 is no row's expected code, so a result left from the row before can't pass. "title
        // ok" leaves 1, for example, and "title Enter" expects 1 as well.
        c.dialog->setResult(99);
        c.press();
        EXPECT_EQ(c.dialog->result(), c.result) << c.what;
        EXPECT_FALSE(c.dialog->isVisible()) << c.what;
    }
}

TEST_F(SmallDialogsTest, CustomBoxShowsOnlyTheButtonsItHasCaptionsFor) {
    TCustomModalForm f;
    f.Btn1Caption = "Use Existing File As-Is";
    f.MsgText = "A file of that name exists.";
    f.show();
    // The box puts a line break before the message, so the label's text is not equal to `MsgText`.
    EXPECT_EQ(f.StaticText1->text(), "\r\nA file of that name exists.");
    EXPECT_TRUE(f.Button1->isVisible());
    EXPECT_EQ(f.Button1->text(), "Use Existing File As-Is");
    EXPECT_FALSE(f.Button2->isVisible());
    EXPECT_FALSE(f.Button3->isVisible());
    // The new caption is given while the box is hidden and takes effect with the next show.
    // Button2 still has no caption and stays hidden.
    f.hide();
    f.Btn3Caption = "Create New File";
    f.show();
    EXPECT_FALSE(f.Button2->isVisible());
    EXPECT_TRUE(f.Button3->isVisible());
}

TEST_F(SmallDialogsTest, TextEditorShowsDoneOrSaveAndReturnsToSave) {
    TTextEditorForm f;
    f.show();
    EXPECT_FALSE(f.DoneMode());
    EXPECT_TRUE(f.btnOkSave->isVisible());
    // Switching the mode while the editor is open swaps the two buttons at once.
    f.SetDoneMode(true);
    EXPECT_TRUE(f.btnDone->isVisible());
    EXPECT_FALSE(f.btnOkSave->isVisible());
    // Done mode does not outlast a close and a new show, so a caller that reuses the editor has to
    // ask for it again.
    f.close();
    f.show();
    EXPECT_FALSE(f.DoneMode());
}

// Needs no fixture, as both functions work on text alone. Each forbidden character becomes one
// underscore, so the seven between x and y give seven. A trailing space is kept, and the number
// follows without padding zeros: 0.0 gives "0", 12.5 gives "12.5".
TEST(AutoIncName, SanitiserAndPreview) {
    struct Case {
        const char* base;
        double number;
        const char* name;
    } cases[] = {
        {"a:b?c", 0.0, "a_b_c0.frd"},
        {"x\"*/<>\\|y", -90.0, "x_______y-90.frd"},
        {"FreqResp ", 12.5, "FreqResp 12.5.frd"},
        {"spk_", 1.25, "spk_1.25.frd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoIncPreviewName(SanitizeFileBase(c.base), c.number), c.name) << c.base;
}

TEST_F(SmallDialogsTest, AutoIncrementSetUp) {
    TAutoIncForm f;
    f.AutoIncStep = 7.5;
    f.AutoIncFolder = elsewhere;
    f.Edit1->setText("left:15?");
    f.show();
    EXPECT_EQ(f.ersIncBy->RealValue(), 7.5);
    // The label shows the folder without its closing slash, while `elsewhere` ends with one.
    EXPECT_EQ(f.stDir->text().toStdString() + "/", elsewhere);
    // The base is rewritten without the forbidden characters.
    EXPECT_EQ(f.Edit1->text(), "left_15_");
    // The preview is the cleaned base plus the start value, here 0; the step of 7.5 has no part in
    // it.
    EXPECT_EQ(f.StaticText1->text(), "left_15_0.frd");
    EXPECT_TRUE(f.StaticText1->font().italic()); // auto-increment off
    f.cbEnableAI->setChecked(true);
    EXPECT_FALSE(f.StaticText1->font().italic());
    EXPECT_TRUE(f.StaticText1->font().bold());

    // A start with more than 2 decimals is rounded and written back.
    f.ersStartAt->SetRealValue(1.234);
    f.Preview();
    EXPECT_EQ(f.ersStartAt->RealValue(), 1.23);
    EXPECT_EQ(f.StaticText1->text(), "left_15_1.23.frd");
    // The button sets the start to -180 and refreshes the preview itself, with no call to
    // `Preview()`.
    f.btnM180->click();
    EXPECT_EQ(f.StaticText1->text(), "left_15_-180.frd");

    // Takes the place of the folder dialog. It is handed the present folder without the closing
    // slash and answers without one; the form adds the slash before it keeps the folder.
    f.ChooseFolder = [&](const QString& start) {
        EXPECT_EQ(start.toStdString() + "/", elsewhere);
        return QString::fromStdString(folder + "sets");
    };
    f.BitBtn3->click();
    EXPECT_EQ(f.AutoIncFolder, folder + "sets/");
    // Closing, whatever the button, stores the folder.
    f.BitBtn2->click();
    EXPECT_EQ(f.result(), 2);
    EXPECT_EQ(IniFile(Ini()).ReadString("AutoInc", "Folder", ""), folder + "sets/");
}

TEST_F(SmallDialogsTest, OffsetIncludesTheSensitivityOffset) {
    int redraws = 0;
    TfrmOffset f;
    f.SensOffsetDB = 6.0;
    f.OffsetChanged = [&] { ++redraws; };
    f.ersOffsetdB->SetRealValue(-2.5);
    f.ersOffsetdB->NotifyValChange();
    // 6.0 of sensitivity offset plus the entered -2.5 gives 3.5.
    EXPECT_EQ(f.MainOffset, 3.5);
    // Exactly one redraw: setting the value is silent, and only the change notice reports it.
    EXPECT_EQ(redraws, 1);
    // The live views draw the main curve with it.
    TEnginePassResults res;
    ViewOfResult(EngineResults().Last(), res, f.MainOffset);
    EXPECT_EQ(res.R.MainOffset, 3.5);
}

TEST_F(SmallDialogsTest, ValueDialogReportsEveryChangeAndAFinalOne) {
    TERSform1 f;
    int context = 0;
    std::vector<double> seen;
    f.Context = &context;
    f.OnChange = [&](double v, void* ctx) {
        EXPECT_EQ(ctx, &context);
        seen.push_back(v);
    };
    f.ers->SetRealValue(12.0);
    f.ers->NotifyValChange();
    f.btnOK->click();
    // The first 12.0 comes from the change notice, the second from the ok button, which reports
    // the value again though it has not changed.
    EXPECT_EQ(seen, (std::vector<double>{12.0, 12.0}));
    EXPECT_EQ(f.result(), 1);
}

// The frequency the curve maths keep their level at reads in Hz.
TEST_F(SmallDialogsTest, FrequencySelectorShowsHertz) {
    TFreqSelForm f;
    EXPECT_EQ(f.ersFrequency->EditReal()->text(), "1 k[Hz]");
}

// The one-value dialogs with only "ok" close with Esc, wherever the focus is; Esc in the box drops what
// was typed there and keeps the value the box held.
TEST_F(SmallDialogsTest, OneValueDialogsCloseWithEscape) {
    struct Case {
        const char* what;
        std::function<std::pair<QDialog*, TEditRealSpin*>()> make;
        int result; // what exec() returns
    };
    // Owns the dialog of the present round. The next `make` deletes it, so the dialog and box
    // pointers are good for one round only.
    std::unique_ptr<QDialog> keep;
    auto made = [&keep](auto* d, TEditRealSpin* box) {
        keep.reset(d);
        return std::pair<QDialog*, TEditRealSpin*>(d, box);
    };
    const Case cases[] = {
        {"offset",
         [&] {
             auto* d = new TfrmOffset;
             return made(d, d->ersOffsetdB);
         },
         QDialog::Rejected},
        {"value dialog",
         [&] {
             auto* d = new TERSform1;
             return made(d, d->ers);
         },
         2},
        {"frequency selector",
         [&] {
             auto* d = new TFreqSelForm;
             return made(d, d->ersFrequency);
         },
         2},
    };
    for (const Case& c : cases)
        for (const bool inBox : {true, false}) {
            const std::string what = std::string(c.what) + (inBox ? ", Esc in the box" : ", Esc on ok");
            auto [dialog, box] = c.make();
            box->SetRealValue(5.0);
            // `open()` shows the dialog and returns at once; `exec()` would block here until the
            // dialog closed.
            dialog->open();
            // A widget gets the keyboard focus only in the active window, so this comes before
            // `setFocus()`.
            QApplication::setActiveWindow(dialog);
            QWidget* target = box->EditReal();
            if (!inBox) target = dialog->findChild<QPushButton*>();
            ASSERT_NE(target, nullptr) << what;
            target->setFocus();
            // Leaves an unfinished entry in the box, which Esc has to drop for the value to be 5.0
            // still.
            if (inBox) QTest::keyClicks(target, "7");
            QTest::keyClick(target, Qt::Key_Escape);
            QCoreApplication::processEvents();
            EXPECT_FALSE(dialog->isVisible()) << what;
            EXPECT_EQ(dialog->result(), c.result) << what;
            EXPECT_EQ(box->RealValue(), 5.0) << what;
        }
}

TEST_F(SmallDialogsTest, EvaluationShiftStartsAtZeroAndShowsTheCurves) {
    TEvalWithinForm f;
    // A value other than zero, so that the reset by the first show can be seen.
    f.EvalAllowedShift = 4.0;
    f.CurrentCurves = [] {
        TEvalWithinForm::Curves c;
        c.file1 = "/data/upper limit.frd";
        c.file2 = "/data/lower.frd";
        c.color1 = 0x0000FF; // red
        c.evaluateChecked = true;
        return c;
    };
    f.show();
    EXPECT_EQ(f.EvalAllowedShift, 0.0);
    EXPECT_EQ(f.stCurve1->text(), "upper limit");
    EXPECT_EQ(f.stCurve2->text(), "lower");
    // The colour number holds red in its lowest byte, the style sheet names red first: 0x0000FF
    // becomes #ff0000.
    EXPECT_TRUE(f.sh1->styleSheet().contains("#ff0000"));
    EXPECT_TRUE(f.cbEnabled->isChecked());
    f.ersAllowedShift->SetRealValue(1.5);
    f.ersAllowedShift->NotifyValChange();
    EXPECT_EQ(f.EvalAllowedShift, 1.5);
    // Later shows keep the shift.
    f.hide();
    f.show();
    EXPECT_EQ(f.EvalAllowedShift, 1.5);
}

TEST_F(SmallDialogsTest, SnapshotOptionsSetUps) {
    TfrmSnapOptions f;
    // Both are ticked first, so that the printing set-up has something to clear.
    f.cbShowLegends->setChecked(true);
    f.cbAddNotes->setChecked(true);
    f.SetUpForPrinting();
    EXPECT_EQ(f.windowTitle(), "Graph printing options");
    EXPECT_FALSE(f.cbShowLegends->isChecked());
    EXPECT_FALSE(f.cbAddNotes->isChecked());
    f.SetUpForSnapshot();
    EXPECT_EQ(f.windowTitle(), "Snapshot file options");
    // A child of a hidden dialog never counts as visible, so the form must be shown before the
    // legend box is checked.
    f.show();
    f.rbImpulse->setChecked(true);
    EXPECT_FALSE(f.cbShowLegends->isVisible());
    f.rbFreqResp->setChecked(true);
    EXPECT_TRUE(f.cbShowLegends->isVisible());
}

TEST_F(SmallDialogsTest, AboutBoxTextsAndLink) {
    TAboutBox f;
    QString opened;
    // Catches the address in place of opening a browser.
    f.OpenUrl = [&](const QString& url) { opened = url; };
    EXPECT_EQ(f.Label3->text(), "Version 6.061");
    EXPECT_FALSE(f.Version->text().isEmpty());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // `sendEvent()` delivers the press before it returns, so `opened` can be read right after. The
    // press alone opens the link; no release is needed.
    QCoreApplication::sendEvent(f.Label4, &press);
    EXPECT_EQ(opened, ProgramWebAddress);
}

TEST_F(SmallDialogsTest, AutoGainWarningButtons) {
    struct Case {
        const char* what;
        int button;
        bool autoGainOff, warningsOff;
    } cases[] = {
        {"leave it", 1, false, false}, {"turn off", 2, true, false}, {"stop warning", 3, false, true}};
    for (const Case& c : cases) {
        // A fresh form and fresh flags for each row, so no button's effect carries over to the
        // next.
        TfrmAutoWarn f;
        int resets = 0;
        bool off = false, stopped = false;
        f.ResetWarningCount = [&] { ++resets; };
        f.TurnOffAutoGain = [&] { off = true; };
        f.StopWarnings = [&] { stopped = true; };
        f.show();
        (c.button == 1 ? f.BitBtn1 : c.button == 2 ? f.BitBtn2 : f.BitBtn3)->click();
        // Whichever button is pressed, the warning count is reset exactly once; the other two
        // callbacks belong to one button each.
        EXPECT_EQ(resets, 1) << c.what;
        EXPECT_EQ(off, c.autoGainOff) << c.what;
        EXPECT_EQ(stopped, c.warningsOff) << c.what;
        EXPECT_FALSE(f.isVisible()) << c.what;
    }
}

TEST_F(SmallDialogsTest, SplashVersionLine) {
    // The day of the month does not appear in the line, only the month's name and the year.
    EXPECT_EQ(SplashVersionText(QDate(2026, 12, 12)), "v6.061  December 2026");
    EXPECT_EQ(SplashVersionText(QDate(2027, 3, 1)), "v6.061  March 2027");
    TSplash splash(QPixmap(40, 20));
    splash.show();
    EXPECT_EQ(splash.Label3(), SplashVersionText(QDate::currentDate()));
}

} // namespace
} // namespace kel
