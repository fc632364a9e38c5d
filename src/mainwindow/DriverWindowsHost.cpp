/*
 * Creates the driver window and the photo-sync test window and wires them to the main window. Both
 * reach the main window's controls and actions through link structures, filled here before each
 * window is built. The main window's buttons get their handlers afterwards, since these call the
 * driver window. The callbacks keep a reference to the form, which must therefore outlive them.
 */
#include "mainwindow/DriverWindowsHost.h"

#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/PlayState.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViewsHost.h"
#include "platform/mixer/MasterMute.h"
#include "windows/PSTUnit.h"
#include "windows/V3Drivers.h"

#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace kel {

namespace {

// Does nothing while no live views exist.
void RedrawLive() {
    if (TLiveViewHost* views = CurrentLiveViews()) views->RedrawDirect(true);
}

} // namespace

TV3DrvForm* InstallDriverWindows(TEasyAnalyzerForm& form, TPSTform*& photoSyncTest) {
    FrequencyResponsePage& fr = form.FResp();
    DriverLinks links;
    links.btnPhotosync = fr.btnPhotosync;
    links.btnDbSens = fr.btnDbSens;
    links.btnDbSensHD = form.Disto().btnDbSensHD;
    links.pbPhotosnc = fr.pbPhotosnc;
    links.ersDelay = form.FResp().ersDelay;
    links.rbAll = fr.rbAll;
    links.rbBlended = fr.rbBlended;
    links.pSynchPol = fr.irFrame->pSynchPol;
    // Looked up at each call instead of once, because the live views may not exist when the links
    // are filled.
    links.SyncLabel = []() -> QLabel* {
        TLiveViewHost* views = CurrentLiveViews();
        return views != nullptr ? views->Views.T.lbSynch : nullptr;
    };
    links.MeasMode = [&form] { return form.MeasModeNow(); };
    links.FRStimulus = [] { return Capture().CurrentPassSettings().FRStimulus; };
    links.SetSensOffset = [&form](double sens) {
        MainCurveOffsets& o = form.Offsets();
        // Only the change is added, so the other parts of MainOffset survive and repeating a value
        // has no effect. With MainOffset 5 and an old sensitivity offset of 3, a new one of 10
        // gives 12. The old offset must be read before it is overwritten.
        o.MainOffset += sens - o.SensOffsetDB;
        o.SensOffsetDB = sens;
        RedrawLive();
    };
    links.Refresh = RedrawLive;
    links.SaveSettings = [&form] { form.SaveViewSettings(); };
    // The links are moved into the window, so each one has to be set above this line.
    auto* w = new TV3DrvForm(form, std::move(links));
    form.AddWindow(w);
    fr.PhotosyncClick = [w, &form] {
        w->btnPhotosyncClick(true);
        form.setFocus();
    };
    fr.DbSensClick = [w, &form] {
        w->btnDbSensClick(true);
        form.setFocus();
    };
    // This copies the handler, so it must follow the assignment above; earlier it would copy an
    // empty function.
    form.Disto().DbSensClick = fr.DbSensClick;
    form.OnLiveUpdate([w](const LiveUpdateInfo& info) { w->LiveUpdate(info); });
    // Coming to the frequency-response page or choosing its stimulus: a photo-sync switch that cannot
    // act there (pseudo noise) goes off. Queued, so that the stimulus chosen is taken first.
    auto recheck = [w, &form] {
        if (form.CurrentPage() == Page::FResp) w->btnPhotosyncClick(false);
    };
    // With the window as context, the connection ends when the window is destroyed.
    QObject::connect(form.PageControl(), &QTabWidget::currentChanged, w, recheck, Qt::QueuedConnection);
    QObject::connect(fr.rbSweep, &QRadioButton::toggled, w, recheck, Qt::QueuedConnection);

    // The photo-sync board test, opened by its access code.
    PSTLinks pst;
    // The playback flag is set before the driver window is called, with false as in the recheck; a
    // real click passes true.
    pst.PhotosyncOn = [w] {
        Playback().PhotosyncEnabled.store(true);
        w->btnPhotosyncClick(false);
    };
    pst.HideMainWindow = [&form] { form.hide(); };
    // The close waits for the event loop, so the calling code returns first.
    pst.EndProgram = [&form] { QTimer::singleShot(0, &form, [&form] { form.close(); }); };
    pst.SyncSoundcardPlay = [](bool force) {
        // The hook is read at each call, and a missing one is skipped.
        if (const auto& sync = GetDeviceUiHooks().SyncSoundcardPlay) sync(force);
    };
    pst.SetMute = [](bool mute) { SetMasterMute(mute); };
    photoSyncTest = new TPSTform(form, std::move(pst));
    form.AddWindow(photoSyncTest);
    return w;
}

} // namespace kel
