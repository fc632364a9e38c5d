/*
 * Connects the engine and the main window with TLiveViews. InstallLiveViews creates one host for
 * the form; its constructor collects the pages' charts, adds the warning labels and registers
 * itself as the view sink. For each finished pass, passFinished reads the options, turns the
 * result into plain views with ViewOfResult, has them drawn and then informs the form.
 * RedrawDirect draws the last result again without a new pass. Level messages arrive separately in
 * SplMessage, which gathers the peak that AutomaticGain uses up at the next pass.
 */
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/WaterfallHandOver.h"

#include "curves/OverlayCurves.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/VoltScale.h"

#include "dsp/DataMath.h"
#include "dsp/Envelope.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Harmonics.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/EngineHost.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/ModePasses.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DriverAccessories.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"
#include "mainwindow/AutoScale.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/EAmain.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"
#include "widgets/LogFreqGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kel {

namespace {

// The overdrive alarm is centred in the window that hosts it; on the plot area of the chart shown
// when that chart is in the same window and the alarm fits there, so that it covers no axis label;
// nearTop keeps it 5 px below the host's top (the station's chart, whose curves it must not hide).
void PlaceAlarm(QLabel* alarm, KChartView* chart, bool nearTop) {
    QWidget* host = alarm->parentWidget();
    if (host == nullptr) return;
    // The label takes the size of its text first, since both the fit test and the centring below
    // use its width and height.
    alarm->adjustSize();
    QRect area = host->rect();
    if (chart != nullptr && chart->isVisible() && chart->window() == host->window()) {
        const QRect plot = chart->ChartRect();
        // Chart and host can be different widgets of one window, so the plot area is carried over
        // through global coordinates.
        const QRect inHost(host->mapFromGlobal(chart->mapToGlobal(plot.topLeft())), plot.size());
        if (inHost.width() >= alarm->width() && inHost.height() >= alarm->height()) area = inHost;
    }
    if (nearTop)
        alarm->move(area.center().x() - alarm->width() / 2, 5);
    else
        alarm->move(area.center() - QPoint(alarm->width() / 2, alarm->height() / 2));
}

// A null pointer gives an empty view. The view owns nothing: the result that holds the array must
// stay alive while it is used.
Values View(const std::shared_ptr<const DataArray>& a) {
    return a ? Values(*a) : Values{};
}

bool TraceWanted() {
    // Read once, at the first call; changing the variable later has no effect. An empty value
    // switches the trace on too.
    static const bool on = std::getenv("KELVORA_LIVE_TRACE") != nullptr;
    return on;
}

// The label is a child of the chart, which deletes it, and starts hidden. Callers move those that
// must not lie at the default place.
QLabel* Overlay(QWidget* parent, const char* name, const QColor& background) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Without this the palette's window colour would not be painted behind the text.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, background);
    l->setPalette(pal);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->move(70, 30);
    l->setVisible(false);
    return l;
}

void SetLamp(QLabel* lamp, AcqLampColor c) {
    if (lamp == nullptr || c == AcqLampColor::Unchanged) return;
    const QColor colour = c == AcqLampColor::Red    ? QColor(0xFF, 0x00, 0x00)
                          : c == AcqLampColor::Blue ? QColor(0x00, 0x00, 0xFF)
                                                    : QColor(0x00, 0xFF, 0x00);
    // Every block sets the lamp; only a new colour is worth a palette change and a repaint.
    if (lamp->palette().color(QPalette::Window) == colour) return;
    QPalette pal = lamp->palette();
    pal.setColor(QPalette::Window, colour);
    lamp->setPalette(pal);
}

} // namespace

// A double click on the overdrive panel asks whether to suppress it.
class AlarmClick : public QObject {
public:
    explicit AlarmClick(TSplMeterPanel* meter) : meter_(meter) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick && meter_ != nullptr) {
            // The answer is stored either way, so a No after an earlier Yes brings the warning
            // back.
            meter_->State.OverdriveWarningOff =
                AppMessageDlg("Suppress OVERDRIVE warning?", MsgDlgType::mtConfirmation, mbYes | mbNo, 0) ==
                mrYes;
            // The double click is used up here and does not reach the panel.
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    TSplMeterPanel* meter_;
};

// The share of the time between the first and the last drawn pass that went into updates. The span
// holds one interval fewer than there are passes, so the total is reduced by one mean pass: 11
// passes of 110 ms in total over 1000 ms give 110 * 10 / 11 / 1000 = 0.1. With fewer than two
// passes there is no span and the share is 0.
double TLiveUpdateStats::Share() const {
    const double span = std::chrono::duration<double, std::milli>(Last - First).count();
    return Passes > 1 && span > 0.0 ? TotalMs * (Passes - 1) / Passes / span : 0.0;
}

// Fills Out.R with views into the results and the correction array that Out itself holds, so R
// must not be used beyond the life of Out.
void ViewOfResult(std::shared_ptr<const PassResult> Result, TEnginePassResults& Out, double MainOffset) {
    TLivePassResults& r = Out.R;
    // The old views go before the results they point into are released below.
    r = TLivePassResults{};
    Out.result = std::move(Result);
    // Held by a pointer of its own, as it is often from an earlier pass than Result.
    Out.frequencyResponse = EngineResults().Latest<FrequencyResponseResult>();
    Out.specCorr.clear();
    r.MainOffset = MainOffset; // the offset dialog's value
    // Without a result the mode stays at -1, so UpdateLiveViews turns the record away unless the
    // views are paused.
    if (!Out.result) return;
    const PassResult& p = *Out.result;
    r.WorkerMeasMode = static_cast<int>(p.Mode);
    r.SampleRate = static_cast<double>(p.Rate->SampleRate);
    r.RateFactor = p.Rate->RateFactor;
    r.BinWidth = p.Rate->BinWidth;
    r.LiveMaxIndex = p.Rate->LiveMaxIndex;
    r.SweepSegLength = p.Rate->SweepSegLength;
    r.SmoothOctaves = p.SmoothOctaves;
    r.OctaveFreqs = View(p.OctaveFreqs);
    // The impulse response and its scale are those of the last frequency-response pass, whatever the
    // mode: the impulse view keeps them across page changes. The frequency response carries the
    // microphone correction from its deconvolution; the main-curve normalisation, the other correction
    // on this axis, is not kept yet.
    if (const FrequencyResponseResult* fr = Out.frequencyResponse.get()) {
        r.IR = fr->IRWork;
        r.UpsampleFactor = fr->UpsampleFactor;
        r.PeakLevel = fr->PeakLevel;
        r.MeasuredDelayMs = MeasuredDelayMs(fr->PeakFraction);
    }
    // The casts are unchecked: Mode must name the actual type of the result, and a new mode needs
    // its own case here.
    switch (p.Mode) {
    case ResultMode::FrequencyResponse: {
        const auto& f = static_cast<const FrequencyResponseResult&>(p);
        r.ImpulseFound = f.ImpulseFound;
        r.DispPower = f.DispPower;
        r.DispPhase = f.DispPhase;
        r.LiveResultB = f.LiveResultB;
        r.LiveResult = f.LiveResult;
        r.WindowLeft = f.Window.WindowLeft;
        r.WindowRight = f.Window.WindowRight;
        r.AutoWinValue = f.Window.AutoWinValue;
        r.IRShift = f.Window.IRShift;
        break;
    }
    case ResultMode::Spectrum: {
        const auto& f = static_cast<const SpectrumResult&>(p);
        r.DispPower = f.DispPower;
        r.LiveResultB = f.LiveResultB;
        r.RTALevels = f.LiveResultC;
        r.RTABandFreqs = View(f.RTABandFreqs);
        r.SpectrumSmoothed = f.Smoothed;
        // The spectrum carries no microphone correction of its own: the compensation curve is added per
        // point, interpolated on a logarithmic frequency scale (held flat beyond its ends).
        const auto cal = Calibration().CalAxisCurve.load();
        // A curve with fewer than two points or with unequal columns is left out; the correction
        // array then stays empty.
        if (cal && cal->Freqs.size() >= 2 && cal->Freqs.size() == cal->DB.size()) {
            const bool bins = !r.SpectrumSmoothed;
            // Unsmoothed spectra need a value for each bin from 0 to LiveMaxIndex inclusive, hence
            // the + 1 (13654 gives 13655 values); smoothed ones need a value per display
            // frequency.
            const std::size_t n =
                bins ? static_cast<std::size_t>(std::max(0, r.LiveMaxIndex) + 1) : r.OctaveFreqs.size();
            Out.specCorr.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double f = bins ? static_cast<double>(i) * r.BinWidth : r.OctaveFreqs[i];
                // Finds the first curve point at or above f. For a curve with points at 20 and 100
                // Hz, 50 Hz finds the second, so k is 1 and the value lies between points 0 and 1.
                const auto it = std::lower_bound(cal->Freqs.begin(), cal->Freqs.end(), f);
                // This case also keeps k - 1 from going below zero, and it takes the 0 Hz bin,
                // which has no place on a logarithmic scale.
                if (it == cal->Freqs.begin())
                    Out.specCorr[i] = cal->DB.front();
                else if (it == cal->Freqs.end())
                    Out.specCorr[i] = cal->DB.back();
                else {
                    const std::size_t k = static_cast<std::size_t>(it - cal->Freqs.begin());
                    Out.specCorr[i] =
                        InterpolateLogX(f, cal->Freqs[k - 1], cal->DB[k - 1], cal->Freqs[k], cal->DB[k]);
                }
            }
        }
        // Taken only after the array has its final size, as a later resize could move the data
        // from under the view.
        r.SpecCorrDB = Out.specCorr;
        break;
    }
    case ResultMode::Scope:
        r.Scope = static_cast<const ScopeResult&>(p).Samples;
        break;
    case ResultMode::Distortion: {
        const auto& f = static_cast<const DistortionResult&>(p);
        r.ImpulseFound = f.ImpulseFound;
        r.Fundamental = f.FundamentalSpectrum;
        r.THD = f.DistortionSpectrum;
        for (std::size_t i = 0; i < f.Harmonics.size(); ++i) r.Harmonics[i] = f.Harmonics[i];
        r.HarmonicFreqs = View(f.HarmonicFreqs);
        break;
    }
    case ResultMode::EnergyTime: {
        const auto& f = static_cast<const EnergyTimeResult&>(p);
        r.ImpulseFound = f.ImpulseFound;
        r.Etc = f.EnvelopeWork;
        r.TailTooShort = f.TailTooShort;
        r.DecayLongerThanExpected = f.DecayLongerThanExpected;
        r.STIKind = f.STIKind;
        r.STIValue = f.STIValue;
        r.RASTIValue = f.RASTIValue;
        break;
    }
    case ResultMode::BassDecay: {
        const auto& f = static_cast<const BassDecayResult&>(p);
        r.ImpulseFound = f.ImpulseFound;
        r.DispPower = f.DispPower;
        r.DecayFreqs = View(f.DecayFreqs);
        // A plain pointer into the result, valid as long as Out.result holds it.
        r.DecayTimes = &f.DecayTimes;
        break;
    }
    }
}

TLiveViewHost::TLiveViewHost(TEasyAnalyzerForm& Form) : form_(Form) {
    TLiveViewTargets& t = Views.T;
    // The pages come first: the labels below are made only for the charts they filled in.
    for (int p = 0; p < kPageCount; ++p) Form.PageOf(static_cast<Page>(p)).FillTargets(t);
    t.FRnospinTimer = Form.Timers().FRnospinTimer;
    const QColor warn(0xFF, 0xFF, 0x80);
    if (t.chFResp) {
        t.stWithin = Overlay(t.chFResp, "stWithin", QColor(0xC7, 0xFB, 0xBF));
        // Above the default place, so that the verdict and lbSynch can be seen together.
        t.stWithin->move(70, 8);
        t.lbSynch = Overlay(t.chFResp, "lbSynch", warn);
    }
    if (t.chDist) t.lbSynchHD = Overlay(t.chDist, "lbSynchHD", warn);
    if (t.chRT60) {
        t.lbSynchRT60 = Overlay(t.chRT60, "lbSynchRT60", warn);
        t.lbRT60Fit = Overlay(t.chRT60, "lbRT60Fit", warn);
        t.lbRT60Fit->setText(QStringLiteral(" ") + kDecayLongerThanExpected + QStringLiteral(" "));
        // A label does not resize itself when its text is set. The place further down leaves
        // lbSynchRT60 visible above it.
        t.lbRT60Fit->adjustSize();
        t.lbRT60Fit->move(70, 56);
    }
    if (t.chBassMode) t.lbSynchBD = Overlay(t.chBassMode, "lbSynchBD", warn);
    for (QLabel* l : {t.lbSynchHD, t.lbSynchRT60, t.lbSynchBD})
        if (l) l->setText(" check for correct signal track! ");
    if (t.chSpectrum) {
        t.pnScSNR = Overlay(t.chSpectrum, "pnScSNR", QColor(0xFF, 0xFF, 0xFF));
        t.pnScSNR->move(70, 8);
    }
    // The log-frequency charts draw their own grid and labels.
    for (KChartView* c : {t.chFResp, t.chSpectrum, t.chDist, t.chBassMode, t.chBassResponse})
        if (c) InstallLogFreqGrid(*c);
    if (t.chIR) t.chIR->RightAxis().SetMinMax(-4, 0.5);

    // The spectrum page's meter shows the readout.
    Meter = Form.Spl().Meter;
    if (Form.Timers().FRnospinTimer != nullptr) {
        // The phase-only redraw waits for the delay edits to settle: one shot, then the redraw.
        QTimer* t = Form.Timers().FRnospinTimer;
        // The timer is also the context object, so the connection ends with it.
        QObject::connect(t, &QTimer::timeout, t, [this, t] {
            t->stop();
            FrequencyResponsePage::RedrawLive(Views, true);
        });
    }
    // Comes after Meter is set, because the filter keeps the pointer it is given here. The host
    // owns the filter, and Qt drops a destroyed filter from the panel by itself.
    if (Form.Strip().pAlarm != nullptr) {
        alarmFilter_ = std::make_unique<AlarmClick>(Meter);
        Form.Strip().pAlarm->installEventFilter(alarmFilter_.get());
    }
    Form.SetMessageHandler(EngineEvent::SplReadout, [this](const EngineMessage& m) { SplMessage(m.wParam); });
    // Last, because from here on finished passes can reach the host, and they need everything
    // above.
    SetViewSink(this);
}

TLiveViewHost::~TLiveViewHost() {
    // Only its own registration is withdrawn; a sink set since then stays.
    if (GetViewSink() == this) SetViewSink(nullptr);
    if (TraceWanted() && Stats.Passes > 0)
        std::fprintf(
            stderr, "live views: %d passes, update %.3f ms mean, %.3f ms max, %.2f %% of the window thread\n",
            Stats.Passes, Stats.TotalMs / Stats.Passes, Stats.MaxMs, 100.0 * Stats.Share());
}

// Brings Views.O up to date before an update. What is set after the pages' loop wins over anything
// a page writes to the same option.
void TLiveViewHost::ReadOptions() {
    TLiveViewOptions& o = Views.O;
    TEasyAnalyzerForm& f = form_;
    o.MeasMode = f.MeasModeNow();
    o.Paused = form_.LifeCycle().ResultsFrozen();
    o.Closing = IsClosing() || Streams().AudioStopped.load();
    o.MicDetected = Devices().MicPresent.load();
    o.PhotosyncActive = Capture().PhotosyncActive.load();
    // Each page reads its own controls.
    for (int p = 0; p < kPageCount; ++p) f.PageOf(static_cast<Page>(p)).ReadOptions(o);
    // The live curve's maths of the MainCurve menu.
    if (const OverlayCurves* overlays = f.Parts().Overlays) {
        // Without overlays these options keep the values of the previous reading.
        o.Flip = overlays->Main.MainFlip;
        o.NormFreq = overlays->Main.NormFreq;
        o.Evaluate = overlays->Store().Evaluatewithin1;
        o.AllowedShift = overlays->AllowedShift;
        // Cleared first, so that no function from an earlier reading stays once the evaluation is
        // switched off: the views take an empty function as "no limit curves".
        o.LimitsAt = nullptr;
        if (o.Evaluate)
            o.LimitsAt = [overlays](double freq, double& a, double& b) {
                return overlays->MainLimitsAt(freq, a, b);
            };
        // Cleared for the same reason. Both functions keep only the pointer, so the overlays must
        // outlive the options that use them.
        o.MainCurveAt = nullptr;
        if (overlays->MainCurveActive())
            o.MainCurveAt = [overlays](double freq, double& m, double& p) {
                return overlays->ApplyMainCurve(freq, m, p);
            };
    }
    const PassSettings settings = Capture().CurrentPassSettings();
    o.WindowMode = settings.WindowMode;
    o.WaterfallType = settings.WaterfallType;
    // The edges of the band the pass analyses (20 Hz to 20 kHz with the full band).
    const double low = Analysis().EtcFullBand.load() ? 20.0 : Analysis().BandLowFreq.load();
    const double high = Analysis().EtcFullBand.load() ? 20000.0 : Analysis().BandHighFreq.load();
    o.BandOctaves = OctavesBetween(high, low);
    // With the full band the mean of 20 and 20000 Hz is 10010 Hz, which already fits four digits
    // and is shown as it is.
    o.CentreCaption = BandCentreCaption(low, high);
    o.Weighting = settings.WeightingIndex;
    o.ToneSetActive = Stimulus().toneSets.ToneSetActive.load();
    // When no list is published the old frequencies stay in place; ToneSetActive tells whether a
    // tone set is on.
    if (const auto freqs = Stimulus().toneSets.ToneSetFreqs.load()) o.ToneSetFreqs = *freqs;
    o.ToneBandWidth = Stimulus().toneSets.ToneExclusionBW.load();
}

void TLiveViewHost::resetDeadman() {
    form_.DeadmanTicks().store(0);
}

// Hands the page's choices to the analysis: the peak search mode, and a window start no earlier
// than the stretch kept before the peak. With IRShift 1, a WindowLeft of -2 ms becomes -1 ms.
void ApplyFrequencyResponseSettings(TAnalysisSnapshot& Live, int SyncPolarity) {
    Analysis().PeakSearchMode.store(SyncPolarity);
    Live.WindowLeft = std::max(Live.WindowLeft, -static_cast<double>(Live.IRShift));
}

// Runs once per finished pass. The options are read before anything that depends on them, the gain
// is stepped before the drawing, and the form hears of the update only after the views hold the
// new curves.
void TLiveViewHost::passFinished() {
    const auto t0 = std::chrono::steady_clock::now();
    // The chart repaints the previous update scheduled have run since: they are its cost too.
    const double paintMs = KChartView::ScreenPaintMs();
    // ScreenPaintMs is a running total, so the difference to the value seen last time is what was
    // painted in between.
    const double repaintMs = paintMs - paintMsSeen_;
    paintMsSeen_ = paintMs;
    const bool draw = BeginLiveViewUpdate(form_.LifeCycle().ResultsFrozen());
    ReadOptions();
    if (draw && Views.O.MeasMode == 2) {
        const TChIRframe& frame = *form_.FResp().irFrame;
        // 1 looks for a positive peak, 2 for a negative one; with neither button chosen it is 0.
        ApplyFrequencyResponseSettings(Worker().LiveSnapshot, frame.rbPos->isChecked()   ? 1
                                                              : frame.rbNeg->isChecked() ? 2
                                                                                         : 0);
    }
    // All pages are told, not just the one shown, and before the views redraw: draw is the answer
    // of BeginLiveViewUpdate, not the outcome of the drawing.
    for (int p = 0; p < kPageCount; ++p)
        form_.PageOf(static_cast<Page>(p)).PassFinished(draw, Views.O.MeasMode);
    if (!Views.O.Closing) AutomaticGain();
    // Must live until the end of the method, as res.R and the record for the form refer to what it
    // holds.
    TEnginePassResults res;
    ViewOfResult(EngineResults().Last(), res, form_.Offsets().MainOffset);
    if (Views.O.MeasMode == 0) {
        // The first spectrum update has no predecessor and assumes 0.1 s. The time moves on only
        // in mode 0, so after a stay on another page the first step spans the whole absence.
        Views.SpectrumDeltaT = SpectrumUpdateTime.time_since_epoch().count() == 0
                                   ? 0.1
                                   : std::chrono::duration<double>(t0 - SpectrumUpdateTime).count();
        SpectrumUpdateTime = t0;
    }
    const bool drawn = Views.UpdateLiveViews(res.R);
    {
        LiveUpdateInfo info;
        info.Result = res.result;
        info.Drawn = drawn;
        info.MeasMode = Views.O.MeasMode;
        info.ImpulseFound = res.R.ImpulseFound;
        // The curves are handed on only when this update rebuilt them. The pointers lead into
        // Views, whose arrays the next update rewrites.
        if (drawn && Views.O.MeasMode == 2) {
            info.FRLiveFreqs = &Views.FRLiveFreqs;
            info.FRLiveMag = &Views.FRLiveMag;
            info.FRLivePhase = &Views.FRLivePhase;
        }
        form_.LiveUpdateDone(info);
    }
    // A waterfall view asked for by its menu entry opens now, with a fresh response to show.
    if (!Views.O.Closing)
        if (TWaterfallHandOver* waterfall = form_.Parts().Waterfall) waterfall->ServePending();
    // The captures to skip after a change count down with the updates; the prompt follows at the end.
    if (drawn && Capture().SkipCaptures.load() > 0 && Capture().SkipCaptures.fetch_sub(1) == 1)
        form_.UpdateSourcePrompt();
    const auto t1 = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count() + repaintMs;
    // Only drawn passes enter the statistics. First and Last are both start times, which is what
    // Share relies on when it counts the intervals.
    if (drawn) {
        if (Stats.Passes == 0) Stats.First = t0;
        Stats.Last = t0;
        Stats.Passes += 1;
        Stats.TotalMs += ms;
        Stats.MaxMs = std::max(Stats.MaxMs, ms);
        Stats.LastMs = ms;
        if (TraceWanted())
            std::fprintf(stderr, "live views: mode %d update %.3f ms (with %.3f ms of repaints)\n",
                         Views.O.MeasMode, ms, repaintMs);
    }
}

// Draws the last result again after a change of the controls. True also means that a pass on its
// way will do the drawing; false means closing or nothing drawn. Unlike passFinished it takes no
// gain step, adds nothing to the statistics and does not call LiveUpdateDone.
bool TLiveViewHost::RedrawDirect(bool evenPaused) {
    // A pending or running pass draws its own result soon.
    if (!Worker().WorkerIdle.load(std::memory_order_acquire) ||
        Worker().WorkerBusy.load(std::memory_order_acquire))
        return true;
    ReadOptions();
    if (Views.O.Closing) return false;
    TEnginePassResults res;
    ViewOfResult(EngineResults().Last(), res, form_.Offsets().MainOffset);
    // While paused the shown result is the last one: it is drawn again, not a new one.
    const bool paused = Views.O.Paused;
    // UpdateLiveViews skips the page's drawing while Paused is set, so the flag is lifted for this
    // one call and put back below.
    if (evenPaused) Views.O.Paused = false;
    // The same results again: the spectrum's running average must not count them twice.
    const double dt = Views.SpectrumDeltaT;
    Views.SpectrumDeltaT = 0.0;
    const bool drawn = Views.UpdateLiveViews(res.R);
    // Put back, so that the zero holds for this redraw only.
    Views.SpectrumDeltaT = dt;
    Views.O.Paused = paused;
    return drawn;
}

// Moves the record level slider towards the headroom AutoGainTarget wants, at most once per
// finished pass.
void TLiveViewHost::AutomaticGain() {
    const double peak = peakSinceUpdate_;
    // Reset before any way out, so that a peak from a time when the automatic was off cannot move
    // the gain later.
    peakSinceUpdate_ = -1.0;
    QSlider* level = form_.Strip().tbRecLevel;
    // A peak below 1 covers silence as well as the -1 that stands for no level message since the
    // last pass.
    if (CurrentRate()->Is96k || !Devices().MicPresent.load() || form_.Strip().cbAutoGain == nullptr ||
        !form_.Strip().cbAutoGain->isChecked() || level == nullptr || peak < 1.0)
        return;
    // The gain in effect is the slider's plus the 20 dB of the higher range, when that is on.
    const double g = RecLevelToDB(Devices().RecLevelPos.load()) + (Devices().Plus20Range.load() ? 20.0 : 0.0);
    double t = AutoGainTarget(peak, g);
    // NaN means that the headroom is already right.
    if (std::isnan(t)) return;
    // The scaler decides whether the step is due. The slider limits a target beyond its range to
    // its end.
    if (Views.Scaler.AutoScaleAxis(Views.Scaler.AutoScaleStates.InputGain, t, g))
        level->setValue(static_cast<int>(RoundHalfEven(t)));
}

// Handles one level message. The readout is refreshed only on the SPL page; the lamp, the alarm
// and the peak for the automatic gain are served on every page.
void TLiveViewHost::SplMessage(long long PeakSampleValue) {
    const PassSettings settings = Capture().CurrentPassSettings();
    TEasyAnalyzerForm& f = form_;
    if (Meter != nullptr && f.CurrentPage() == Page::SPL) {
        TSplLevels l;
        l.LevelAverage = Capture().LevelAverage.load();
        l.Max = Capture().LevelMax.load();
        l.Min = Capture().LevelMin.load();
        l.Peak = Capture().SPLPeak.load();
        l.Integral = Capture().SPLIntegral.load();
        l.IntegrationShown = settings.IntegrateIndex == 0;
        // The clock starts with the first message that shows integration and is not restarted by
        // later ones; choosing another setting stops it, and the next start counts from zero.
        if (l.IntegrationShown && !integrating_) {
            integrating_ = true;
            integrateStart_ = std::chrono::steady_clock::now();
        } else if (!l.IntegrationShown) {
            integrating_ = false;
        }
        // -1 tells the meter that no integration is running.
        l.ElapsedSec =
            integrating_
                ? std::chrono::duration<double>(std::chrono::steady_clock::now() - integrateStart_).count()
                : -1.0;
        Meter->ShowBandEdge(MeterBandEdge(CurrentRate()->SampleRate));
        // The average is a power, so its amplitude decibels are halved: 10000 would give 80 dB as
        // an amplitude and gives 40 dB here.
        Meter->UpdateSPLReadout(AmplitudeToDB(l.LevelAverage) * 0.5, l, form_.LifeCycle().IsPaused.load(),
                                Devices().UseVoltScale.load()
                                    ? QString::fromStdString(form_.Prefs().VertUnitsText)
                                    : QStringLiteral("dBSPL"),
                                settings.WeightingIndex);
        // The meter only leaves a request; it is cleared here and passed on once, as two flags for
        // the capture side.
        if (Meter->MeterResetRequested) {
            Meter->MeterResetRequested = false;
            Capture().LevelReset.store(true);
            Capture().MinMaxResetRequested.store(true);
        }
    }
    if (Meter == nullptr) return;
    // The stored peak may have grown since the message was sent, so the larger of the two counts.
    const int peak = static_cast<int>(std::max<long long>(PeakSampleValue, Capture().PeakSample.load()));
    // Keeps the largest peak of all messages between two passes until AutomaticGain takes it.
    peakSinceUpdate_ = std::max(peakSinceUpdate_, static_cast<double>(peak));
    TSplReadout& s = Meter->State;
    // Block must see each message, even without a lamp; SetLamp does its own null check after
    // Block has run.
    SetLamp(f.Strip().pAcq, s.Block(peak, Devices().OverloadLevel.load()));
    if (f.Strip().pAlarm != nullptr) {
        // Placed anew with every message while it is held, so that the panel follows a resized
        // window or a change of chart.
        if (s.AlarmHold > 0) {
            // On the calibration station's chart the panel keeps near its top, clear of the curves.
            const bool onStation =
                Devices().IsCalStationShown() && f.Strip().pAlarm->parentWidget() == f.FResp().chFResp;
            PlaceAlarm(f.Strip().pAlarm, f.ActiveChart(), onStation);
        }
        f.Strip().pAlarm->setVisible(s.AlarmVisible());
        // Otherwise sibling widgets in the same host could cover it.
        if (s.AlarmVisible()) f.Strip().pAlarm->raise();
    }
    // Requested only after the peak has been used above; without a meter this point is not
    // reached.
    Capture().PeakSampleClearRequested.store(true);
}

namespace {
// The host installed last; null before the first installation and again once its form is gone. It
// does not own the host.
TLiveViewHost* gCurrent = nullptr;
}

TLiveViewHost* CurrentLiveViews() {
    return gCurrent;
}

// Creates the host and ties its life to the form, so callers must not delete the returned pointer.
TLiveViewHost* InstallLiveViews(TEasyAnalyzerForm& Form) {
    // The pages' analyses, whose results these views draw.
    InstallModePasses();
    auto* host = new TLiveViewHost(Form);
    gCurrent = host;
    StartLiveViewShots(Form);
    // Qt sends destroyed from the base destructor, when the form's own members are already gone.
    // The host's destructor must therefore not touch form_.
    QObject::connect(&Form, &QObject::destroyed, [host] {
        // A host installed later for another form keeps its place as the current one.
        if (gCurrent == host) gCurrent = nullptr;
        delete host;
    });
    return host;
}

} // namespace kel
