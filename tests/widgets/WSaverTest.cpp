/*
 * The tests cover comma-separated field helpers, a settings store with a registry and an INI kind,
 * and a sizer that scales a form's controls from recorded bounds. The store fixture redirects user
 * settings into a temporary folder, and the sizer fixture extends it with a 400 x 300 form, so
 * what a sizer stores lands there too. A typical sizer test activates the sizer, edits its records
 * or flags, shows the form and then resizes it, in that order, because the first scaling comes
 * with the show.
 */
#include "widgets/WSaver.h"
#include "widgets/Zinifile.h"
#include "widgets/Zstring.h"

#include "support/RecordingReporter.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace kel {
namespace {

TEST(Zstring, SubstringsAndFields) {
    // Positions count from 1, so (2, 3) gives "bcd". A start of 0 reads like 1, and a count beyond
    // the end is cut off there.
    EXPECT_EQ(SubStr("abcdef", 2, 3), "bcd");
    EXPECT_EQ(SubStr("abcdef", 0, 2), "ab");
    EXPECT_EQ(SubStr("abcdef", 5, 10), "ef");
    EXPECT_EQ(SubStr("abcdef", 7, 1), "");
    EXPECT_EQ(SubStr("abcdef", 2, 0), "");
    EXPECT_EQ(LeftStr("abcdef", 2), "ab");
    EXPECT_EQ(RightStr("abcdef", 2), "ef");
    EXPECT_EQ(RightStr("ab", 5), "ab");

    // A trailing comma opens one more, empty field, and commas inside quotes do not separate.
    // Field indexes count from 0, unlike SubStr's positions, and GetField keeps the quotes.
    EXPECT_EQ(FieldCount("a,"), 2);
    EXPECT_EQ(FieldCount("\"x,y\",z"), 2);
    EXPECT_EQ(FieldCount(""), 0);
    EXPECT_EQ(FieldCount("chIR,TChart,YES,---,0,390,715,137,-13"), 9);
    EXPECT_EQ(GetField("a,\"b,c\",d", 1), "\"b,c\"");
    EXPECT_EQ(GetField("a,b", 2), "");
    EXPECT_EQ(GetField("a,b", -1), "");

    EXPECT_EQ(SetField("a,b,c", 1, "x"), "a,x,c");
    // Deleting takes the separator along, whereas writing past the end pads with empty fields:
    // index 3 on "a" needs three commas.
    EXPECT_EQ(SetField("a,b,c", 1, kDeleteField), "a,c");
    EXPECT_EQ(SetField("a,b,c", 0, kDeleteField), "b,c");
    EXPECT_EQ(SetField("a", 3, "d"), "a,,,d");
    EXPECT_EQ(SetField("", 2, "x"), ",,x"); // empty leading fields keep their place
    EXPECT_EQ(SetField(",b", 1, "y"), ",y");
    EXPECT_EQ(SetField("\"p,q\",r", 1, "s"), "\"p,q\",s");
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Qt applies this path only to QSettings objects created afterwards, so it has to be set
        // before a test opens a store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    }
    QTemporaryDir dir_;
};

TEST_F(StoreTest, RegistryKindUsesSoftwareKeyWithSectionGroups) {
    {
        ZIFile store("kelvora\\WFform", false, "REG");
        EXPECT_EQ(store.ReadString("WinSizer", "X", "0"), "0");
        store.WriteString("WinSizer", "WFform+TWFformScreenWidth", "1920");
        store.WriteString("Other", "Key", "v");
        EXPECT_EQ(store.ReadString("WinSizer", "WFform+TWFformScreenWidth", "0"), "1920");
    }
    QSettings raw(ZIFile::UserSettingsFile(), QSettings::NativeFormat);
    // The backslash in the store name becomes a group level, and the section becomes the group
    // below it.
    EXPECT_EQ(raw.value("Software/kelvora/WFform/WinSizer/WFform+TWFformScreenWidth").toString(), "1920");
    {
        ZIFile store("kelvora\\WFform", false, "REG");
        store.EraseSection("WinSizer");
        EXPECT_EQ(store.ReadString("WinSizer", "WFform+TWFformScreenWidth", "0"), "0");
        EXPECT_EQ(store.ReadString("Other", "Key", ""), "v");
    }
}

TEST_F(StoreTest, IniKindUsesTheIniFile) {
    const QString path = dir_.filePath("KELVORA.INI");
    {
        ZIFile store(path, false, "INI");
        store.WriteString("WinSizer", "Key", "a, b");
        // Lookup ignores case in both section and key, while the file keeps the case that was
        // written.
        EXPECT_EQ(store.ReadString("winsizer", "KEY", ""), "a, b");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: the value with its comma and blank stays unquoted.
    EXPECT_EQ(f.readAll(), "[WinSizer]\nKey=a, b\n");
    ZIFile store(path, false, "INI");
    store.EraseSection("WinSizer");
    EXPECT_EQ(store.ReadString("WinSizer", "Key", "gone"), "gone");
}

void ResizeTo(QWidget& w, int width, int height) {
    w.resize(width, height);
    // Delivers events still queued after the resize, so that the geometry can be checked right
    // away.
    QCoreApplication::processEvents();
}

class SizerTest : public StoreTest {
protected:
    void SetUp() override {
        // Must run first, so that the settings path is redirected before a test creates a sizer.
        StoreTest::SetUp();
        form.setObjectName("WFform");
        form.resize(400, 300);
        scaled = new QPushButton(&form);
        scaled->setObjectName("sbUp");
        scaled->setGeometry(40, 30, 100, 20);
        fixed = new QLabel(&form);
        fixed->setObjectName("Label1");
        fixed->setGeometry(200, 200, 50, 15);
        auto* panel = new QWidget(&form);
        panel->setObjectName("Panel1");
        panel->setGeometry(0, 250, 400, 50);
        auto* layout = new QHBoxLayout(panel);
        inLayout = new QPushButton("x", panel);
        inLayout->setObjectName("btnInLayout");
        layout->addWidget(inLayout);
    }
    QWidget form;
    // These three pointers do not own their widgets: the form deletes its children.
    QPushButton* scaled = nullptr;
    QLabel* fixed = nullptr;
    QPushButton* inLayout = nullptr;
};

TEST_F(SizerTest, ScalesRecordedControlsInProportion) {
    TRSWinSizer sizer(&form);
    sizer.SetActive(true);
    // The label's record says "NO": it keeps its bounds.
    QStringList& list = sizer.WSizerInfo().RSCHList;
    ASSERT_EQ(GetField(list[0], 0), " ** FORM **");
    for (QString& r : list)
        if (GetField(r, 0) == "Label1") r = SetField(r, 2, "NO");
    const QFont fontBefore = scaled->font();
    form.show();

    ResizeTo(form, 800, 300); // twice the design width
    EXPECT_EQ(scaled->width(), 200);
    // The scale is a percentage, 800 / 400 = 200. The width difference of -100 adds 100 before the
    // division: (8000 + 100) / 100 = 81, not 80.
    EXPECT_EQ(scaled->x(), 81); // round((200 x 40 - (100 - 200)) / 100)
    EXPECT_EQ(scaled->height(), 20);
    EXPECT_EQ(scaled->font().pixelSize(), fontBefore.pixelSize()); // font sizes stay ("---")
    EXPECT_EQ(fixed->geometry(), QRect(200, 200, 50, 15));
    EXPECT_NE(inLayout->geometry().width(), 0); // placed by its layout, not by the records

    ResizeTo(form, 800, 600);
    EXPECT_EQ(scaled->height(), 40);
    // Here the same term is rounded away: (6000 + 20) / 100 = 60.2.
    EXPECT_EQ(scaled->y(), 60); // round((200 x 30 - (20 - 40)) / 100)

    // "Res&tore Form" puts everything back at its recorded bounds.
    sizer.RestoreForm();
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_EQ(scaled->geometry(), QRect(40, 30, 100, 20));
}

TEST_F(SizerTest, NeverSmallerThanTheDesignWhenAsked) {
    TRSWinSizer sizer(&form);
    sizer.SetActive(true);
    sizer.WSizerInfo().RSRSRstd = true;
    sizer.WSizerInfo().RSResetForm = true;
    form.show();
    EXPECT_TRUE(sizer.RestoreFormAction()->isVisible());
    EXPECT_EQ(sizer.RestoreFormAction()->text(), "Res&tore Form");
    // Half the design size in both directions: the form springs back to 400 x 300 and the button
    // to its recorded bounds.
    ResizeTo(form, 200, 150);
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_EQ(scaled->geometry(), QRect(40, 30, 100, 20));
}

// A control list that was never built (or lost its form record) is told to the user, and the sizer
// stands aside instead of failing the window's show.
TEST_F(SizerTest, AnUninitialisedListIsAMessageAndScalesNothing) {
    // The three lists are empty, without a form record, and with a form record whose width field
    // is not a number.
    for (const QStringList& list : {QStringList{}, QStringList{"sbUp,QPushButton,YES,---,40,30,100,20,-13"},
                                    QStringList{" ** FORM **,x,y,z,0,0,abc,300,0,0,400,300"}}) {
        SCOPED_TRACE(list.join("|").toStdString());
        test::RecordingReporter reporter;
        QWidget window;
        auto* button = new QPushButton(&window);
        button->setObjectName("sbUp");
        button->setGeometry(40, 30, 100, 20);
        window.resize(400, 300);
        TRSWinSizer sizer(&window);
        sizer.SetActive(true);
        // Replaced after activation but before the show, so that showing the window meets the
        // unusable list.
        sizer.WSizerInfo().RSCHList = list;
        EXPECT_NO_THROW(window.show());
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0], "WinSizer Component was not initialized correctly!!\r\r->> Toggle "
                                        "ACTIVE, and YES to RE-INITIALIZE LIST");
        // The sizer has switched itself off, which is why the resize below moves nothing and adds
        // no second message.
        EXPECT_FALSE(sizer.Active());
        ResizeTo(window, 800, 600);
        EXPECT_EQ(button->geometry(), QRect(40, 30, 100, 20));
        EXPECT_EQ(reporter.messages.size(), 1u);
    }
}

TEST_F(SizerTest, CreationChecksAndStoreKeys) {
    EXPECT_THROW(TRSWinSizer{nullptr}, std::runtime_error);
    // The braces matter: with parentheses this statement would declare a new variable named
    // scaled.
    EXPECT_THROW(TRSWinSizer{scaled}, std::runtime_error); // not a form
    TRSWinSizer sizer(&form);
    try {
        TRSWinSizer second(&form);
        ADD_FAILURE() << "a second sizer was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "WinSizer Component Duplicated in WFform");
    }
    EXPECT_EQ(sizer.StoreName(),
              QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + "\\Widget");

    // A different screen size than the layout's is stored first and scales nothing that time.
    sizer.SetActive(true);
    sizer.WSizerInfo().RSSWidth = 1920;
    sizer.WSizerInfo().RSSHeight = 1080;
    // The form is still hidden, so Qt holds the resize event back until it is shown.
    ResizeTo(form, 800, 300);
    form.show(); // the first scaling meets the new screen size
    EXPECT_EQ(scaled->width(), 100);
    ZIFile store(sizer.StoreName(), false, "REG");
    // The key joins the form's object name, a plus sign, its class name and the name of the value.
    EXPECT_EQ(store.ReadString("WinSizer", "WFform+QWidgetScreenWidth", "0"), "1920");
    EXPECT_EQ(store.ReadString("WinSizer", "WFform+QWidgetScreenHeight", "0"), "1080");
    // One pixel more is enough: an unchanged size would cause no resize event. The width is still
    // 800, twice the design, so the button doubles to 200.
    ResizeTo(form, 800, 301); // the next change scales
    EXPECT_EQ(scaled->width(), 200);
}

} // namespace
} // namespace kel
