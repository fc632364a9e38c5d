/*
 * Starts helper programs detached from this process, sets check marks silently and renders a
 * recorded picture into an image file. Both ways of launching, from a command line or for a tab of
 * the volume control, end in StartHelper, the one place that writes the process-wide gLastWindow.
 * The picture conversion shares no state with the rest and reports its errors by throwing.
 */
#include "platform/qt/SystemServices.h"

#include "dsp/ErrorReporter.h"
#include "io/FileReplace.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QProcess>
#include <QSignalBlocker>
#include <QStandardPaths>

#include <atomic>
#include <stdexcept>

namespace kel {
namespace {

std::atomic<HelperWindow> gLastWindow{0};

const QString kMixerProgram = QStringLiteral("pavucontrol");

bool StartHelper(const QString& program, const QStringList& args, HelperWindow& Wnd) {
    // Both ids are cleared before the attempt, so a failed start leaves 0 and not the id of an
    // earlier helper.
    gLastWindow.store(0);
    Wnd = 0;
    qint64 pid = 0;
    if (program.isEmpty() || !QProcess::startDetached(program, args, QString(), &pid) || pid <= 0)
        return false;
    Wnd = pid;
    gLastWindow.store(pid);
    return true;
}

// pavucontrol's tabs: 3 = output devices, 4 = input devices. True when it was started.
bool RunMixerTab(int tab, int X, int Y) {
    // Looking the program up first separates "not installed", which gets a message, from a failed
    // start, which only returns false. When it is not installed StartHelper is not reached, so
    // gLastWindow keeps its earlier value.
    const QString program = QStandardPaths::findExecutable(kMixerProgram);
    if (program.isEmpty()) {
        ReportMessage("The volume control \"pavucontrol\" is not installed. Install the package "
                      "\"pavucontrol\" to set the sound levels from here.");
        return false;
    }
    // As RunAndPlace, without quoting the program's path into a command line.
    Q_UNUSED(X);
    Q_UNUSED(Y);
    HelperWindow w = 0;
    return StartHelper(program, {QStringLiteral("--tab=%1").arg(tab)}, w);
}

} // namespace

bool LaunchAndFindWindow(const QString& CommandLine, HelperWindow& Wnd) {
    // Double quotes group words: "/opt/my tool" -x gives the program /opt/my tool and the single
    // argument -x. A blank line gives an empty list, from which takeFirst must not be called; the
    // empty program name then makes StartHelper return false.
    QStringList args = QProcess::splitCommand(CommandLine);
    const QString program = args.isEmpty() ? QString() : args.takeFirst();
    return StartHelper(program, args, Wnd);
}

HelperWindow LastLaunchedWindow() {
    return gLastWindow.load();
}

HelperWindow RunAndPlace(const QString& CommandLine, int X, int Y) {
    // Placement is left to the window manager: positioning another program's window is not possible
    // under every display server.
    Q_UNUSED(X);
    Q_UNUSED(Y);
    try {
        HelperWindow w = 0;
        return LaunchAndFindWindow(CommandLine, w) ? w : 0;
    } catch (...) {
        return 0;
    }
}

void OpenVolumeMixer(int Device, int X, int Y) {
    Q_UNUSED(Device);
    RunMixerTab(4, X, Y);
}

bool OpenSoundsControlPanel() {
    return RunMixerTab(3, 0, 0);
}

void OpenRecordingControlPanel() {
    RunMixerTab(4, 0, 0);
}

void SetCheckedNoClick(QCheckBox* CheckBox, bool Value) {
    if (!CheckBox) return;
    const QSignalBlocker blocker(CheckBox);
    CheckBox->setChecked(Value);
}

void SetMenuCheckedNoClick(QAction* MenuItem, bool Value) {
    if (!MenuItem) return;
    const QSignalBlocker blocker(MenuItem);
    MenuItem->setChecked(Value);
}

void MetafileToBitmapFile(const QString& MetaFile, const QString& BitmapFile) {
    QPicture picture;
    if (!picture.load(MetaFile))
        throw std::runtime_error("Cannot read the picture " + MetaFile.toStdString());
    const QRect bounds = picture.boundingRect();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        throw std::runtime_error("The picture " + MetaFile.toStdString() + " is empty");

    QImage image(bounds.width(), bounds.height(), QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so whatever the picture leaves unpainted would
    // otherwise be random.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        painter.drawPicture(0, 0, picture);
    }
    // Only the last suffix counts: "plot.v2.png" is written as PNG.
    QByteArray format = QFileInfo(BitmapFile).suffix().toUpper().toLatin1();
    if (format.isEmpty()) format = "BMP";
    // Encoding into memory first means an unsupported format fails before the target file is
    // touched. In that case WriteFileReplacing is not called, why stays empty and the message
    // carries no reason.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string why;
    if (!image.save(&buffer, format.constData()) ||
        !WriteFileReplacing(BitmapFile.toStdString(), {std::string_view(bytes.constData(), bytes.size())},
                            why))
        throw std::runtime_error("Cannot write the image " + BitmapFile.toStdString() +
                                 (why.empty() ? std::string() : ": " + why));
}

} // namespace kel
