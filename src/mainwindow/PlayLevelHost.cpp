#include "mainwindow/PlayLevelHost.h"

#include "curves/OverlayCurves.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceUi.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "windows/OptoBoxSetup.h"
#include "windows/PlaySlider.h"

#include <QAction>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>

namespace kel {

TPlayLevelForm* InstallPlayLevel(TEasyAnalyzerForm& form, const Clock& clock, OverlayCurves* overlays) {
    MainMenus& m = form.Menus();
    PlayLevelLinks links;
    links.PlaySoundcard1 = m.PlaySoundcard1;
    links.mnCompression = m.mnCompression;
    links.AutoIncFolder = [&form] {
        const FormPreferences& p = form.Prefs();
        return p.CompressionFolder.empty() ? p.AutoIncFolder : p.CompressionFolder;
    };
    links.FRStimulus = [] { return Capture().CurrentPassSettings().FRStimulus; };
    if (overlays != nullptr) {
        links.AddedCurveCount = [overlays] { return overlays->Store().UsedCurveSlots(); };
        links.RemoveAllAddedCurves = [overlays] {
            overlays->SkipClearConfirm = true;
            overlays->removeAll1Click(true);
        };
        links.LoadSetAsAddedCurves = [overlays](const std::string& prefix) {
            overlays->LoadCurveSetAsAddedCurves(prefix);
        };
    }
    auto* w = new TPlayLevelForm(form, clock, std::move(links));
    form.AddWindow(w);

    // The power set-up's "Soundcard Settings" is the main menu's.
    w->OptoBox()->OpenSoundcardSettings = [&form] { form.Menus().mnPBMixer->trigger(); };
    m.mnCompression->setCheckable(true);
    QObject::connect(m.PlaySoundcard1, &QAction::triggered, w, [w] { w->PlaySoundcard1Click(); });
    QObject::connect(m.menuPlayLevel, &QAction::triggered, w, [w] { w->menuPlayLevelClick(); });
    QObject::connect(m.mnCompression, &QAction::triggered, w, [w] { w->mnCompressionClick(); });
    QObject::connect(m.mSpkrPower, &QAction::triggered, w, [w, &form] {
        // Nothing while the frequency-response page plays pseudo noise.
        if (form.CurrentPage() == Page::FResp && Capture().CurrentPassSettings().FRStimulus == 0) return;
        w->mSpkrPowerClick();
    });
    // Leaving the frequency-response page ends the compression view; the window fits the new page.
    QObject::connect(
        form.PageControl(), &QTabWidget::currentChanged, w,
        [w, &form] {
            if (form.CurrentPage() != Page::FResp) w->CompressionTestActive = false;
            w->ApplySettings(nullptr);
        },
        Qt::QueuedConnection);
    // The stimulus decides whether the test's panel shows (it needs the sweep); the choice is taken
    // when the click has been handled.
    QObject::connect(
        form.FResp().rbSweep, &QRadioButton::toggled, w, [w] { w->ApplySettings(nullptr); },
        Qt::QueuedConnection);
    form.OnEngineMessage(EngineEvent::ComprLevel, [w](const EngineMessage&) { w->ComprLevelMessage(); });
    form.OnLiveUpdate([w](const LiveUpdateInfo& info) { w->LiveUpdate(info); });

    // The entries follow the microphone (the device state enables them when it is found).
    for (QAction* a : {m.menuPlayLevel, m.mSpkrPower, m.mnCompression})
        a->setEnabled(Devices().ui.micMenusEnabled);
    m.PlaySoundcard1->setEnabled(Devices().ui.playSoundcardEnabled);

    // Every play switch of the program (keys, menu, device changes) goes through the window, when the
    // window is the engine's host.
    if (GetEngineHost() != static_cast<EngineHost*>(&form)) return w;
    DeviceUiHooks hooks = GetDeviceUiHooks();
    QPointer<TPlayLevelForm> guard(w);
    hooks.SyncSoundcardPlay = [guard](bool force) {
        if (guard) guard->SyncSoundcardPlay(force);
    };
    hooks.HidePlayLevelWindow = [guard] {
        if (guard) guard->hide();
    };
    SetDeviceUiHooks(std::move(hooks));
    return w;
}

} // namespace kel
