// The timers that keep the measurement alive: the 5 ms service timer (capture hand-off, restarts and
// stops), the 3 ms fast timer tt (stop flags, device count, auto-gain warning, source prompt), the no-data
// watchdog, and the reset after device changes.

#include "mainwindow/EAmain.h"
#include "mainwindow/SmallDialogs.h"

#include "dsp/FreqAxis.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/EngineFacade.h"
#include "platform/qt/SystemServices.h"
#include "platform/usb/DeviceChangeMonitor.h"
#include "widgets/MsgBoard.h"
#include "widgets/ThdTimer.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace kel {

namespace {
void SetLamp(QLabel* lamp, const QColor& c) {
    QPalette pal = lamp->palette();
    pal.setColor(QPalette::Window, c);
    lamp->setPalette(pal);
}
} // namespace

void TEasyAnalyzerForm::BuildTimers() {
    auto make = [this](const char* name, int ms) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(ms);
        return t;
    };
    timers_.ServiceTimer = new TThreadedTimer(this, "kel-service");
    timers_.ServiceTimer->setObjectName("ServiceTimer");
    timers_.ServiceTimer->SetInterval(5);
    timers_.ServiceTimer->OnTimer = [this](TThreadedTimer*) { ServiceTimerTimer(); };
    // Almost every tick finds neither a restart, a stop nor a capture set to hand over: those ticks are
    // told on the timer's own thread from the session's flags and never wake this one.
    const EngineFacade* engine = engine_;
    timers_.ServiceTimer->SetIdleCheck([engine] { return engine->ServiceTimerIdle(); });
    timers_.tt = new TThreadedTimer(this);
    timers_.tt->setObjectName("tt");
    timers_.tt->SetInterval(3);
    timers_.tt->OnTimer = [this](TThreadedTimer*) { ttTimer(); };
    // Most ticks find nothing to do; those are told on tt's own thread and never wake this one.
    timers_.tt->SetIdleCheck([this] { return FastTimerIdle(); });
    // While tt runs, its 3 ms wake-ups also make the service timer's checks: the service thread sleeps
    // instead of waking 200 times a second to find nothing. Its ticks stay at least 5 ms apart.
    timers_.ServiceTimer->ShareWakeUpsWith(*timers_.tt);
    timers_.DeadmanTimer = make("DeadmanTimer", 3000);
    connect(timers_.DeadmanTimer, &QTimer::timeout, this, [this] { DeadmanTimerTimer(); });
    timers_.ResizeTimer = make("ResizeTimer", 1000);
    timers_.FirstDrawTimer = make("FirstDrawTimer", 500);
    connect(timers_.FirstDrawTimer, &QTimer::timeout, timers_.FirstDrawTimer, &QTimer::stop);
    timers_.TestTimer = make("TestTimer", 200);
    timers_.FRnospinTimer = make("FRnospinTimer", 200);

    deviceGate_ = std::make_unique<DeviceChangeGate>(*clock_);
    deviceTimer_ = make("DeviceChangeTimer", 100);
    deviceTimer_->setSingleShot(true);
    connect(deviceTimer_, &QTimer::timeout, this, [this] { DeviceChangeCheck(); });
    if (options_.watchDevices) {
        monitor_ = std::make_unique<DeviceChangeMonitor>();
        monitor_->start([this](const DeviceChange&) {
            QMetaObject::invokeMethod(
                this, [this] { DeviceChangeEvent(); }, Qt::QueuedConnection);
        });
    }
    SetLamp(strip_.pAcq, QColor(0x80, 0x80, 0x80));
}

void TEasyAnalyzerForm::ServiceTimerTimer() {
    // The session's tick; what it asks of the window comes back through the engine hooks.
    engine_->ServiceTimerTimer();
}

void TEasyAnalyzerForm::RestartDone(bool opened) {
    ++restartCount_;
    StartTimersAfterOpen(opened);
    PageControl1Change(PageChangeSender::None);
}

void TEasyAnalyzerForm::ttTimer() {
    EngineFacade& e = *engine_;
    if (e.FastTimerStreamTick()) {
        if (AutoGainTick(fast_, strip_.cbAutoGain->isChecked())) ShowAutoGainWarning();
        if (SourcePromptDirty) UpdateSourcePrompt();
        const bool mic = Devices().MicPresent.load();
        if (mic) FormatCheckTick(fast_);
        if (DeviceCountTick(fast_, e.CaptureDeviceCount(), mic)) e.CaptureDevicesChanged();
    }
    PublishFastTimer();
}

bool TEasyAnalyzerForm::FastTimerIdle() const {
    return FastTimerTickIdle(fastMirror_, engine_->FastTimerSessionIdle(fastMirror_.lastWaveInCount.load()),
                             Devices().MicPresent.load(), SourcePromptDirty.load());
}

void TEasyAnalyzerForm::PublishFastTimer() {
    PublishFastTimerState(fast_, strip_.cbAutoGain != nullptr && strip_.cbAutoGain->isChecked(), fastMirror_);
}

void TEasyAnalyzerForm::DeadmanTimerTimer() {
    DeadmanInputs in;
    in.closeRequested = CloseRequested;
    in.soundcardSelectorVisible = false; // the playback-device selector window does not exist yet
    in.startingUp = life_.StartingUp.load();
    in.paused = life_.ResultsFrozen();
    in.micPresent = Devices().MicPresent.load();
    in.measMode = static_cast<int>(Playback().MeasMode.load());
    const DeadmanResult r = DeadmanTick(in, deadmanTicks_);
    if (r.close) {
        close();
        return;
    }
    if (r.finishStartUp) {
        PageControl1_->setVisible(true);
        strip_.pSourcePrompt->setVisible(true);
        strip_.sbRun->setVisible(true);
        strip_.sbPause->setVisible(true);
        if (!Devices().Is96kMic.load()) {
            strip_.tbRecLevel->setVisible(true);
            strip_.cbAutoGain->setVisible(true);
        }
        ShowGainControls();
        life_.StartingUp.store(false);
        Devices().StartupControlsHidden.store(false);
    }
    if (r.restart) {
        timers_.DeadmanTimer->stop();
        ++restartCount_;
        deadmanTicks_.store(0);
        timers_.ServiceTimer->SetEnabled(false);
        timers_.tt->SetEnabled(false);
        engine_->RestartAudioChain();
        StartTimersAfterOpen(engine_->Streaming());
        timers_.DeadmanTimer->start();
    }
}

void TEasyAnalyzerForm::StartTimersAfterOpen(bool opened) {
    // The streams run: the service timer hands captures over and tt watches the stop flags.
    if (opened) {
        timers_.ServiceTimer->SetEnabled(true);
        timers_.tt->SetEnabled(true);
    } else {
        timers_.ServiceTimer->SetEnabled(false);
        timers_.tt->SetEnabled(false);
    }
}

void TEasyAnalyzerForm::ShowAutoGainWarning() {
    fast_.autoGainTicks = 0;
    if (!autoWarn_) {
        auto* warn = new TfrmAutoWarn(this);
        warn->ResetWarningCount = [this] { fast_.autoGainTicks = 0; };
        warn->TurnOffAutoGain = [this] { strip_.cbAutoGain->setChecked(false); };
        warn->StopWarnings = [this] {
            fast_.autoGainWarningsOff = true;
            PublishFastTimer();
        };
        autoWarn_ = warn;
    }
    autoWarn_->adjustSize();
    autoWarn_->move(x() + width() - autoWarn_->width() - 190, y() + 60);
    autoWarn_->show();
}

void TEasyAnalyzerForm::cbAutoGainClick(bool on) {
    fast_.autoGainTicks = 0;
    PublishFastTimer();
    if (!on && autoWarn_ != nullptr) autoWarn_->hide();
}

void TEasyAnalyzerForm::DeviceChangeEvent() {
    if (closed_) return;
    deviceGate_->Event();
    deviceTimer_->start(); // restarted by every event of a burst
}

void TEasyAnalyzerForm::DeviceChangeCheck() {
    if (closed_) return;
    if (!deviceGate_->Due()) {
        if (deviceGate_->Pending()) deviceTimer_->start();
        return;
    }
    SetLamp(strip_.pAcq, QColor(0x80, 0x80, 0x80));
    try {
        RESETSYSTEM1Click();
    } catch (const std::exception&) {
        SetMessageBoardLines("Error when msgDeviceChange callse RESETSYSTEM");
    }
    deviceGate_->ResetDone();
    if (deviceGate_->Pending()) deviceTimer_->start();
}

void TEasyAnalyzerForm::RESETSYSTEM1Click() {
    ++resetCount_;
    setWindowTitle("  ---RECONFIGURING AUDIO DEVICES --- please wait");
    SetLamp(strip_.pAcq, QColor(0x80, 0x80, 0x80));
    // The service timer reopens the streams through a restart, which re-detects the devices.
    engine_->ResetAudioSystem();
    SetLamp(strip_.pAcq, QColor(0x80, 0x80, 0x80));
    UpdateMainCaption();
}

} // namespace kel
