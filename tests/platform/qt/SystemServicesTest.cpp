/*
 * Tests the desktop services: starting helper programs, opening the volume control, ticking boxes
 * without running their handlers, and turning a saved picture into a bitmap file. Started helpers
 * run on their own, so they leave their result in a file that the test waits for. The tests share
 * one QApplication, the PATH variable, which ScopedPath swaps and restores, and the last launched
 * window, which outlives a single test.
 */
#include "platform/qt/SystemServices.h"
#include "dsp/ErrorReporter.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kel {
namespace {

// One application object for the whole test program (widgets need it).
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // locals of this call would dangle.
        static int argc = 1;
        static char name[] = "test_platform_qt";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QApplication* app_ = nullptr;
};
// Registered during static initialisation, before the tests run. The test framework owns the
// object and deletes it; the variable exists only to make the call happen.
const auto* const gQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Replaces PATH for one scope. The old value is copied, as setenv may invalidate the pointer from
// getenv, and an unset PATH is unset again, not left empty.
class ScopedPath {
public:
    explicit ScopedPath(const QString& value) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        setenv("PATH", value.toLocal8Bit().constData(), 1);
    }
    ~ScopedPath() {
        if (old_)
            setenv("PATH", old_->c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    std::optional<std::string> old_;
};

// Waits (generously: a busy machine may take seconds to start a shell) for a file that a started helper
// writes; the helper writes it aside and renames it, so once it exists it is whole.
QString WaitForFileText(const QString& path) {
    // 6000 waits of 10 ms make a limit of about 60 seconds. After that the open below fails and
    // the empty result fails the caller's comparison, so a helper that never writes cannot hang
    // the test.
    for (int i = 0; i < 6000 && !QFile::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// A stand-in mixer program on PATH that records its arguments.
void WriteFakeMixer(const QTemporaryDir& dir) {
    const QString script = dir.filePath("pavucontrol");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script sets its own PATH because the test's PATH holds only the temporary folder, where
    // mv would not be found.
    f.write(QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                .arg(dir.filePath("args.txt"))
                .toUtf8());
    // The script must be complete on disk before it is run, and Linux can refuse to execute a file
    // that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SystemServices, LaunchStartsTheProgramAndRemembersIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("ran.txt");
    // Neither a success (above 0) nor a failure (0) leaves -1, so the checks prove that the call
    // wrote a value.
    HelperWindow w = -1;
    // The quoted part must reach sh as one argument, so this also covers the splitting of the
    // command line.
    ASSERT_TRUE(LaunchAndFindWindow(
        QStringLiteral("/bin/sh -c \"echo started > '%1.tmp' && mv '%1.tmp' '%1'\"").arg(out), w));
    EXPECT_GT(w, 0);
    EXPECT_EQ(LastLaunchedWindow(), w);
    EXPECT_EQ(WaitForFileText(out).toStdString(), "started");

    EXPECT_FALSE(LaunchAndFindWindow(dir.filePath("no-such-program"), w));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(LastLaunchedWindow(), 0);
    EXPECT_FALSE(LaunchAndFindWindow(QString(), w));

    EXPECT_EQ(RunAndPlace(dir.filePath("no-such-program"), 10, 20), 0);
    EXPECT_GT(RunAndPlace(QStringLiteral("/bin/true"), 10, 20), 0);
}

TEST(SystemServices, SoundToolsUseTheVolumeControlWhenInstalled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFakeMixer(dir);
    ScopedPath path(dir.path());
    struct Case {
        // A plain function pointer: the lambdas capture nothing, and they supply arguments or drop
        // a result to fit this signature.
        void (*open)();
        const char* args;
    };
    const Case cases[] = {
        {[] { OpenVolumeMixer(3, 100, 100); }, "--tab=4"},
        {[] { OpenSoundsControlPanel(); }, "--tab=3"},
        {OpenRecordingControlPanel, "--tab=4"},
    };
    for (const Case& c : cases) {
        // Without this the wait would return at once with the previous case's arguments.
        QFile::remove(dir.filePath("args.txt"));
        c.open();
        EXPECT_EQ(WaitForFileText(dir.filePath("args.txt")).toStdString(), c.args);
    }
}

TEST(SystemServices, MissingVolumeControlGivesAMessage) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    ScopedPath path(empty.path());
    test::RecordingReporter reporter;
    const HelperWindow before = LastLaunchedWindow(); // another test may have started a helper
    OpenVolumeMixer(0, 0, 0);
    EXPECT_FALSE(OpenSoundsControlPanel());
    ASSERT_EQ(reporter.messages.size(), 2u);
    EXPECT_NE(reporter.messages[0].find("pavucontrol"), std::string::npos);
    // The earlier value is expected here, not the 0 that a failed LaunchAndFindWindow leaves.
    EXPECT_EQ(LastLaunchedWindow(), before); // nothing was started
}

TEST(SystemServices, CheckWithoutClick) {
    QCheckBox box;
    int dialogs = 0; // stands for a click handler that opens a dialog
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++dialogs; });
    QObject::connect(&box, &QCheckBox::clicked, [&] { ++dialogs; });
    int stateChanges = 0;
    QObject::connect(&box, &QCheckBox::stateChanged, [&] { ++stateChanges; });
    SetCheckedNoClick(&box, true);
    EXPECT_TRUE(box.isChecked());
    SetCheckedNoClick(&box, false);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(stateChanges, 0);
    // The box was left unchecked, so this is a real change. setChecked emits toggled but not
    // clicked, hence one count and not two.
    box.setChecked(true); // the handler is back afterwards
    EXPECT_EQ(dialogs, 1);

    QAction item(QStringLiteral("Item"));
    item.setCheckable(true);
    int triggered = 0;
    QObject::connect(&item, &QAction::toggled, [&] { ++triggered; });
    QObject::connect(&item, &QAction::triggered, [&] { ++triggered; });
    SetMenuCheckedNoClick(&item, true);
    EXPECT_TRUE(item.isChecked());
    EXPECT_EQ(triggered, 0);
    item.setChecked(false);
    EXPECT_EQ(triggered, 1);

    SetCheckedNoClick(nullptr, true); // tolerated
    EXPECT_TRUE(AlwaysTrue());
    EXPECT_TRUE(HasGetLocaleInfoEx());
}

TEST(SystemServices, PictureToBitmapFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPicture picture;
    {
        // The painter must end before the picture is saved, so it lives in its own block.
        QPainter p(&picture);
        p.fillRect(QRect(0, 0, 40, 20), Qt::red);
        // Blue covers the right half, x from 20 to 39, so pixel (5, 5) stays red and (30, 10) is
        // blue.
        p.fillRect(QRect(20, 0, 20, 20), Qt::blue);
    }
    const QString meta = dir.filePath("snap.pic");
    ASSERT_TRUE(picture.save(meta));

    for (const char* name : {"snap.bmp", "snap.png"}) {
        const QString bmp = dir.filePath(name);
        MetafileToBitmapFile(meta, bmp);
        QImage image(bmp);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), picture.boundingRect().size()) << name;
        EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::red)) << name;
        EXPECT_EQ(QColor(image.pixel(30, 10)), QColor(Qt::blue)) << name;
    }
    // A source that cannot be read must throw and leave no output file behind.
    EXPECT_THROW(MetafileToBitmapFile(dir.filePath("missing.pic"), dir.filePath("x.bmp")),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.bmp")));
}

} // namespace
} // namespace kel
