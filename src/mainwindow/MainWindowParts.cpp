/*
 * Builds each part once, from top to bottom, and hands later parts the pointers they need from
 * earlier ones. Pointers that must be found again after construction go into `parts`. The polar
 * window and the play level window need each other, so both are created first and then joined
 * through callbacks. The same is done for the driver windows, which come after the play level
 * window that has to reach them.
 */
#include "mainwindow/MainWindowParts.h"

#include "curves/AverageCurveFeature.h"
#include "curves/OverlayCurves.h"
#include "mainwindow/AverageCurveHost.h"
#include "mainwindow/CalStationMainSide.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/DriverWindowsHost.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/EqualizerHost.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/MainWindowDialogs.h"
#include "mainwindow/MainWindowSaves.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/OverlayCurvesHost.h"
#include "mainwindow/PlayLevelHost.h"
#include "mainwindow/StimulusWindowsHost.h"
#include "mainwindow/WaterfallHandOver.h"
#include "views3d/IEC263.h"
#include "views3d/PolarForm.h"
#include "widgets/EditReal.h"
#include "windows/PlaySlider.h"
#include "windows/V3Drivers.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace kel {

void InstallMainWindowParts(TEasyAnalyzerForm& form, const Clock& clock, MainWindowParts& parts) {
    parts.Dialogs = InstallMainWindowDialogs(form);
    AverageCurveFeature* average = InstallAverageCurve(form);
    parts.Average = average;
    InstallEqualizer(form, *average);
    // The saves look up the average feature through the form while they are being installed and
    // leave its option dialog unset when it is null, so the average has to be stored before this
    // call.
    parts.Saves = InstallMainWindowSaves(form);
    form.ChartControls = InstallChartControls(form, clock);
    average->SetDelayControl(form.FResp().ersDelay);
    OverlayCurves* overlays = InstallOverlayCurves(form);
    parts.Overlays = overlays;
    auto* polar = new TPolarForm(form, *overlays);
    TPlayLevelForm* playLevel = InstallPlayLevel(form, clock, overlays);
    // The compression sets measured or picked in the play level window show as the polar window's map.
    playLevel->Links().ShowCompressionView = [polar, playLevel] {
        // Without a set there is nothing to draw, and the polar window stays as it is.
        if (playLevel->HaveSet) polar->ShowCompressionMap(playLevel->CurrentSet);
    };
    // The play level window hides with the program's end too: the map may be gone by then.
    playLevel->Links().HideCompressionView = [polar = QPointer<TPolarForm>(polar)] {
        // The mode test leaves a polar window open when it is showing something other than the
        // compression map.
        if (polar && polar->LevelCompressionMode) polar->hide();
    };
    polar->SelectCompressionSet = [playLevel] { playLevel->CompplotClick(); };
    new TIEC263(form, overlays);
    InstallStimulusWindows(form, playLevel);
    InstallCalStationSide(form, playLevel);
    form.Menus().Math1->addAction(form.Menus().ThickTraces2);
    parts.Driver = InstallDriverWindows(form, parts.PhotoSyncTest);
    // Set only now because the driver windows did not exist when the play level window was made.
    // The pointer is copied into the callback, so the callback does not depend on `parts`.
    playLevel->Links().StopTofTracking = [driver = parts.Driver] { driver->StopTofTracking(); };
    // Last: it leaves the entries whose windows are not built disabled.
    parts.Commands = InstallMenuCommands(form);
    parts.Waterfall = InstallWaterfallHandOver(form);
}

} // namespace kel
