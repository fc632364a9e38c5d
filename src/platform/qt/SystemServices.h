#pragma once
// Starting the system's sound tools next to the program, and a few process-wide services that need the
// window toolkit.
//
// Another program's window cannot be found or moved on every display server, so a started helper is
// known by its process id, and placement at (X, Y) is a wish the window manager decides about.

#include <QString>
#include <QtGlobal>

class QAction;
class QCheckBox;

namespace kel {

// A started helper program: its process id, 0 when none.
using HelperWindow = qint64;

// Starts CommandLine (program and arguments, quoted as on a shell line) detached from this process.
// True when it started; Wnd is the helper, also kept as LastLaunchedWindow(). Wnd := 0 and false when
// the program cannot be started.
bool LaunchAndFindWindow(const QString& CommandLine, HelperWindow& Wnd);
// The helper started by the last LaunchAndFindWindow call (0 when none or when that call failed).
HelperWindow LastLaunchedWindow();
// LaunchAndFindWindow; every error is swallowed and gives 0.
HelperWindow RunAndPlace(const QString& CommandLine, int X, int Y);

// The sound tools are those of the PulseAudio/PipeWire volume control "pavucontrol" when it is
// installed; otherwise a message says what to install. The input mixer shows the input devices (the
// capture Device cannot be preselected there), the sounds panel the output devices and the recording
// panel the input devices.
void OpenVolumeMixer(int Device, int X, int Y);
// True when the sounds panel was started.
bool OpenSoundsControlPanel();
void OpenRecordingControlPanel();

// True: the locale services that decide a few behaviours exist on every supported system.
inline bool HasGetLocaleInfoEx() {
    return true;
}

// Sets the check mark without firing the control's change and click notifications.
void SetCheckedNoClick(QCheckBox* CheckBox, bool Value);
void SetMenuCheckedNoClick(QAction* MenuItem, bool Value);

// Does nothing and returns true (a last step of many operations).
inline bool AlwaysTrue() {
    return true;
}

// Loads a recorded picture (QPicture file), draws it at (0, 0) on a white image of the picture's width
// and height and saves the image; the format follows BitmapFile's extension (BMP when it has none).
// The file is written under a temporary name and renamed. Errors throw std::runtime_error.
void MetafileToBitmapFile(const QString& MetaFile, const QString& BitmapFile);

} // namespace kel
