// The pages in their tab control, the strip above them, the menus, and what changing the page does (the
// pages themselves are classes of their own, LivePages.h).

#include "curves/OverlayCurves.h"
#include "mainwindow/BassDecayPage.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/PageParts.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/ScopePage.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/VoltScale.h"

#include "engine/analysis/DistortionPass.h"
#include "engine/devices/PlayState.h"

#include "dsp/Colors.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/ModePasses.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/EngineFacade.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/stimuli/Stimuli.h"
#include "engine/stimuli/StimulusState.h"
#include "mainwindow/LiveViewsHost.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kel {

namespace {

// The menu owns the new action. A checkable one starts unticked, so an entry that is to begin
// ticked needs its own setChecked.
QAction* NewAction(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}

// The overdrive alarm: white bold capitals on red in a frame, large enough to see across the room.
void StyleAlarm(QLabel* alarm) {
    // Without this a label does not paint its Window colour, and the red set below would not show.
    alarm->setAutoFillBackground(true);
    QPalette pal = alarm->palette();
    // Colours are written blue-green-red here, so the lowest byte is red: 0x0000FF is pure red,
    // not blue.
    pal.setColor(QPalette::Window, Bgr(0x0000FF));
    pal.setColor(QPalette::WindowText, Qt::white);
    alarm->setPalette(pal);
    QFont f = alarm->font();
    f.setBold(true);
    // A font sized in pixels reports a point size of -1 and is left as it is; a 10 point font
    // becomes 16 point.
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 1.6);
    alarm->setFont(f);
    alarm->setFrameStyle(QFrame::Box | QFrame::Plain);
    alarm->setLineWidth(2);
    alarm->setMargin(8);
    alarm->setAlignment(Qt::AlignCenter);
}

} // namespace

// Has to run before BuildPages, which connects one of these actions, and before applyPageMenus and
// ApplyChartColors, which use them without a null check. Many entries only get their name and
// place here.
void TEasyAnalyzerForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    menus_.File1 = bar->addMenu("File");
    menus_.File1->setObjectName("File1");
    menus_.Save2 = NewAction(menus_.File1, "Save2", "Save FRD Curve");
    menus_.SaveAverage1 = NewAction(menus_.File1, "SaveAverage1", "Save Avg FRD Curve");
    menus_.LoadToAvgCurve1 = NewAction(menus_.File1, "LoadToAvgCurve1", "Load To Avg Curve");
    menus_.PhaseRestore1 = NewAction(menus_.File1, "PhaseRestore1", "Phase Restore an FRD file");
    menus_.SaveIR1 = NewAction(menus_.File1, "SaveIR1", "Save Impulse Response curve");
    menus_.SaveIRasWAVfile1 = NewAction(menus_.File1, "SaveIRasWAVfile1", "Save IR as WAV file");
    menus_.savplaywav = NewAction(menus_.File1, "savplaywav", "Save Stimulus as WAV");
    menus_.EditanFRDfile1 = NewAction(menus_.File1, "EditanFRDfile1", "Edit an FRD file");
    menus_.File1->addSeparator();
    // AddMenuAction finds this entry by its text and counts back over the separator above it. With
    // another caption, or without that separator, the features' entries would land in the wrong
    // place.
    QAction* exitItem = menus_.File1->addAction("Exit");
    connect(exitItem, &QAction::triggered, this, &QWidget::close);

    menus_.Curves1 = bar->addMenu("AddedCurves");
    menus_.Curves1->setObjectName("Curves1");
    menus_.Waterfalls1 = NewAction(menus_.Curves1, "Waterfalls1", "Waterfalls");
    menus_.FilesintoAverage1 = NewAction(menus_.Curves1, "FilesintoAverage1", "make Weighted Average");
    // An action on the bar itself, with no menu below it and disabled so that it cannot be chosen:
    // it only makes a gap between two menus. applyPageMenus shows and hides it like the others.
    menus_.space2 = bar->addAction("  ");
    menus_.space2->setObjectName("space2");
    menus_.space2->setEnabled(false);
    menus_.Math1 = bar->addMenu("MainCurve");
    menus_.Math1->setObjectName("Math1");
    // These entries have neither an object name nor a handler; they hold the menu's place until
    // the overlay feature brings its own commands.
    for (const char* item : {"Normalize", "Filter", "Sum", "Adjust Delay", "Flip", "Evaluate within"})
        menus_.Math1->addAction(item);
    menus_.N3Dplot = bar->addMenu("3Dplot");
    menus_.N3Dplot->setObjectName("N3Dplot");
    menus_.AddedETC1 = bar->addMenu("AddedETC");
    menus_.AddedETC1->setObjectName("AddedETC1");
    menus_.AddedBassCurves1 = bar->addMenu("AddedBass");
    menus_.AddedBassCurves1->setObjectName("AddedBassCurves1");

    menus_.Config1 = bar->addMenu("Configuration");
    menus_.Config1->setObjectName("Config1");
    menus_.Adjust = NewAction(menus_.Config1, "Adjust", "    >Adjust Sensitivity");
    menus_.Microphoneselector1 = NewAction(menus_.Config1, "Microphoneselector1", "    >Microphone selector");
    menus_.Invertcapturephasepolarity1 =
        NewAction(menus_.Config1, "Invertcapturephasepolarity1", "Invert capture phase polarity", true);
    menus_.InvertPhasePolarity2 =
        NewAction(menus_.Config1, "InvertPhasePolarity2", "    >Invert Mic Polarity", true);
    menus_.Config1->addSeparator();
    menus_.PlaySoundcard1 = NewAction(menus_.Config1, "PlaySoundcard1", "PLAY from Soundcard (now off)");
    menus_.Playbacksoundcard1 = NewAction(menus_.Config1, "Playbacksoundcard1", "    >Select soundcard");
    menus_.menuPlayLevel = NewAction(menus_.Config1, "menuPlayLevel", "    >Soundcard Output");
    menus_.mSpkrPower = NewAction(menus_.Config1, "mSpkrPower", "       >Set Sweep Power");
    menus_.InvertPlayLevel1 =
        NewAction(menus_.Config1, "InvertPlayLevel1", "    >Invert Play Polarity", true);
    menus_.mnPBMixer = NewAction(menus_.Config1, "mnPBMixer", "    >Soundcard settings");
    menus_.AudioSettings1 = NewAction(menus_.Config1, "AudioSettings1", "   >Audio Settings");
    menus_.mnStimToWAV = NewAction(menus_.Config1, "mnStimToWAV", "    >Save Stimulus to WAV");
    menus_.mnCompression = NewAction(menus_.Config1, "mnCompression", "    >Compression Test");
    menus_.Config1->addSeparator();
    menus_.Generator1 = NewAction(menus_.Config1, "Generator1", "Generator");
    menus_.WhiteBackgroundforFR1 =
        NewAction(menus_.Config1, "WhiteBackgroundforFR1", "Use white backgrounds", true);
    menus_.whitescope = NewAction(menus_.Config1, "whitescope", "white scope background", true);
    menus_.Scopethicktrace1 = NewAction(menus_.Config1, "Scopethicktrace1", "Scope thick trace", true);
    menus_.Thicktraces1 = NewAction(menus_.Config1, "Thicktraces1", "Thick traces", true);
    // The live trace's "Thick traces" belongs to the MainCurve menu, whose commands the overlay feature
    // puts in place later; the form owns it so that clearing that menu cannot take it.
    menus_.ThickTraces2 = new QAction("Thick traces", this);
    menus_.ThickTraces2->setObjectName("ThickTraces2");
    menus_.ThickTraces2->setCheckable(true);
    // Ticked from the start, unlike Thicktraces1 in the Configuration menu: the two entries have
    // the same caption but keep separate states.
    menus_.ThickTraces2->setChecked(true);
    menus_.ShowCurveangles1 = NewAction(menus_.Config1, "ShowCurveangles1", "Show Curve angles", true);
    menus_.ShowLiveCurve1 = NewAction(menus_.Config1, "ShowLiveCurve1", "Show Live Curve", true);
    // The handler further down listens to triggered, which setChecked does not raise. So ticking
    // the entry here does not reach for the Decay series, whose page is not built yet.
    menus_.ShowLiveCurve1->setChecked(true);
    menus_.BigSPL = NewAction(menus_.Config1, "BigSPL", "Show Large SPL", true);
    menus_.mIRshift = NewAction(menus_.Config1, "mIRshift", "IR shift = 0");
    menus_.FMSplit = NewAction(menus_.Config1, "FMSplit", "FMsplit");
    menus_.FMlpf = NewAction(menus_.Config1, "FMlpf", "FMlpf");
    menus_.userID1 = NewAction(menus_.Config1, "userID1", "UserID");
    menus_.DriverFileMode1 = NewAction(menus_.Config1, "DriverFileMode1", "Driver Meas Guide");
    menus_.DriverFileMode1->setVisible(false);
    menus_.DEBUG1 = NewAction(menus_.Config1, "DEBUG1", "DEBUG");
    menus_.DEBUG1->setVisible(false);
    menus_.Config1->addSeparator();
    menus_.RESETSYSTEM1 = NewAction(menus_.Config1, "RESETSYSTEM1", "RESET SYSTEM");

    menus_.HelpMenu = bar->addMenu("Help");
    menus_.HelpMenu->setObjectName("HelpMenu");
    menus_.Help1 = NewAction(menus_.HelpMenu, "Help1", "Help");
    menus_.About1 = NewAction(menus_.HelpMenu, "About1", "About");

    // Commands of these Parts; the other entries are wired by their own modules.
    connect(menus_.RESETSYSTEM1, &QAction::triggered, this, [this] { RESETSYSTEM1Click(); });
    // triggered comes from the user or from trigger(), not from setChecked. Code that restores a
    // saved tick on such an entry therefore has to bring about its effect as well.
    connect(menus_.Thicktraces1, &QAction::triggered, this, [this](bool on) { prefs_.ThickTraces = on; });
    connect(menus_.Help1, &QAction::triggered, this, [this] { Help1Click(); });
    connect(menus_.WhiteBackgroundforFR1, &QAction::triggered, this, [this] {
        ApplyChartColors();
        SaveViewSettings();
    });
    connect(menus_.whitescope, &QAction::triggered, this, [this] {
        ApplyChartColors();
        SaveViewSettings();
    });
    connect(menus_.ShowCurveangles1, &QAction::triggered, this, [this](bool on) {
        prefs_.ShowCurveAngles = on;
        SaveViewSettings();
    });
    // The series is looked up when the entry is chosen, not when it is connected, because the
    // pages are made after the menus.
    connect(menus_.Scopethicktrace1, &QAction::triggered, this,
            [this](bool on) { Series(SeriesRole::Scope)->SetPenWidth(on ? 2 : 1); });
    connect(menus_.ShowLiveCurve1, &QAction::triggered, this,
            [this](bool on) { Series(SeriesRole::Decay)->SetActive(on); });
}

// Makes the strip's controls, sets their ranges and lays them out in one row: run controls and
// prompt on the left, gain controls on the right. BuildPages calls it once and hides most of them
// again until the program is ready.
QWidget* TEasyAnalyzerForm::BuildStatusStrip() {
    // Made without a parent; the layout in BuildPages that takes the returned strip gives it one,
    // and with it an owner.
    auto* strip = new QWidget;
    strip->setObjectName("ToolBar1");
    strip_.ToolBar1 = strip;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    strip_.sbRun = new QToolButton(strip);
    strip_.sbRun->setObjectName("sbRun");
    strip_.sbRun->setText("|> Run");
    strip_.sbPause = new QToolButton(strip);
    strip_.sbPause->setObjectName("sbPause");
    strip_.sbPause->setText("|| Pause");
    strip_.pAcq = new QLabel(strip);
    strip_.pAcq->setObjectName("pAcq");
    strip_.pAcq->setFixedSize(14, 14);
    strip_.pAcq->setAutoFillBackground(true);
    QSizePolicy lampPolicy = strip_.pAcq->sizePolicy();
    lampPolicy.setRetainSizeWhenHidden(true); // the blinking lamp keeps its place
    strip_.pAcq->setSizePolicy(lampPolicy);
    strip_.pSourcePrompt = new FitLabel("-- starting up, please wait  --", strip);
    strip_.pSourcePrompt->setObjectName("pSourcePrompt");
    strip_.pSourcePrompt->setAutoFillBackground(true);
    strip_.pSourcePrompt->setFrameShape(QFrame::Panel);
    strip_.pSourcePrompt->setMinimumWidth(260);
    strip_.tbRecLevel = new QSlider(Qt::Horizontal, strip);
    strip_.tbRecLevel->setObjectName("tbRecLevel");
    strip_.tbRecLevel->setRange(0, 44);
    strip_.tbRecLevel->setMaximumWidth(120);
    strip_.cbAutoGain = NewCheck(strip, "cbAutoGain", "AutoGain");
    // Also when the warning's own button unticks it.
    connect(strip_.cbAutoGain, &QCheckBox::toggled, this, [this](bool on) { cbAutoGainClick(on); });
    strip_.tbGain96k = new QSlider(Qt::Horizontal, strip);
    strip_.tbGain96k->setObjectName("tbGain96k");
    strip_.tbGain96k->setRange(0, 2);
    strip_.tbGain96k->setPageStep(1);
    strip_.tbGain96k->setMaximumWidth(60);
    // Both sliders wide enough to be set by the mouse also where the strip is short of room (the
    // waterfall window).
    strip_.tbRecLevel->setMinimumWidth(64);
    strip_.tbGain96k->setMinimumWidth(48);
    strip_.tbGain96k->setFocusPolicy(Qt::ClickFocus); // no tab stop
    strip_.lbGain96k = new QLabel(strip);
    strip_.lbGain96k->setObjectName("lbGain96k");
    strip_.cbAtten = NewCheck(strip, "cbAtten", "Attenuator used");
    strip_.btnRecMixer = new QPushButton("Input Mixer", strip);
    strip_.btnRecMixer->setObjectName("btnRecMixer");
    // The alarm's parent is the window, not the strip, and no layout holds it. It can therefore
    // lie over the page, and it stays with this window when the strip is lent to another one.
    strip_.pAlarm = new QLabel("INPUT OVERDRIVE!", this);
    strip_.pAlarm->setObjectName("pAlarm");
    StyleAlarm(strip_.pAlarm);
    strip_.pAlarm->setVisible(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{strip_.sbRun, strip_.sbPause, strip_.pAcq, strip_.pSourcePrompt})
        row->addWidget(w);
    // The prompt takes the room beside the gain controls up to the width of its longest text (the paused
    // one) in 10 points; narrower, its text is drawn smaller.
    {
        QFont ten = strip_.pSourcePrompt->font();
        ten.setPointSize(10);
        const QString longest = QString::fromLatin1(SourcePromptFor(Page::FResp, true, 1, false).text);
        // Room for the frame on both sides and 6 pixels of air: with a frame 1 pixel wide that is
        // 2 + 6 = 8.
        const int frame = 2 * strip_.pSourcePrompt->frameWidth() + 6;
        // The lower bound equals the minimum width set above, so the maximum cannot fall below it:
        // a text 200 pixels wide with 8 for the frame still gives 260, one of 400 gives 408.
        strip_.pSourcePrompt->setMaximumWidth(
            std::max(260, QFontMetrics(ten).horizontalAdvance(longest) + frame));
        // The prompt has stretch 1 and the spacer added next has 0, so spare width goes to the
        // prompt until it reaches its maximum; only then does the spacer grow and push the gain
        // controls to the right.
        row->setStretchFactor(strip_.pSourcePrompt, 1);
    }
    row->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{strip_.tbRecLevel, strip_.tbGain96k, strip_.lbGain96k,
                                                      strip_.cbAutoGain, strip_.cbAtten, strip_.btnRecMixer})
        row->addWidget(w);
    ConnectGainControls();
    return strip;
}

// Bundles what the pages may ask of the window. The functions hold the form by plain pointer, so
// they must not be called after it is gone, and they look up the current page, strip and live
// views at each call instead of keeping them.
PageHost TEasyAnalyzerForm::MakePageHost() {
    PageHost h;
    h.Window = this;
    h.Prefs = &prefs_;
    h.CurrentPage = [this] { return CurrentPage(); };
    h.SaveViewSettings = [this] { SaveViewSettings(); };
    h.FocusWindow = [this] { setFocus(); };
    h.FocusStrip = [this] {
        // Not while the strip is handed over to another window.
        if (QWidget* strip = strip_.ToolBar1; strip != nullptr && strip->window() == this) strip->setFocus();
    };
    h.SmoothingChanged = [this](QComboBox* box) { onSmoothingChanged(box); };
    h.SpectrumKindChanged = [this](bool otherKind) {
        // This h is the host of the live views and hides the PageHost of the same name outside the
        // function. It is null when no live views exist, and then only the focus and the prompt
        // are handled.
        if (TLiveViewHost* h = CurrentLiveViews()) {
            // The markers sat on the other kind's trace; its levels lie elsewhere, so a run of the
            // automatic scale counted on them is not to move the axis.
            if (otherKind) h->Views.SpecMarkers = TMarkerTable{};
            // The count starts again at every call, also when the kind of spectrum stayed the
            // same; the markers are dropped only when it changed.
            h->Views.Scaler.AutoScaleStates.Spectrum.Count = 0;
        }
        setFocus();
        // While paused the prompt keeps its paused text. While running it turns yellow (0x00FFFF
        // is red and green in this byte order) and asks for patience until UpdateSourcePrompt next
        // writes the proper text.
        if (!life_.IsPaused.load()) {
            QPalette pal = strip_.pSourcePrompt->palette();
            pal.setColor(QPalette::Window, Bgr(0x00FFFF));
            strip_.pSourcePrompt->setPalette(pal);
            strip_.pSourcePrompt->SetFittedText("-- please wait -", strip_.pSourcePrompt->WantedPointSize());
        }
    };
    h.MeasurementChanged = [this] { PageControl1Change(PageChangeSender::Control); };
    // With None as the sender the capture settings are worked out and published anew, but the
    // prompt is left as it is; Control above refreshes it too while running.
    h.CaptureLengthChanged = [this] { PageControl1Change(PageChangeSender::None); };
    h.ApplyPageMenus = [this] { applyPageMenus(CurrentPage()); };
    h.StimulusChanged = [this](int stimulus) {
        // Only a first answer: PageControl1Change below runs applyPageMenus, which sets this entry
        // again from PageMenusFor, and that result stays.
        if (QAction* power = menus_.mSpkrPower)
            power->setVisible(stimulus == 1 && CurrentPage() == Page::FResp);
        PageControl1Change(PageChangeSender::Control);
        // PageControl1Change skips the prompt while paused, so this call is what brings it up to
        // date in that state.
        UpdateSourcePrompt();
    };
    h.WindowModeChanged = [this](bool all) {
        // applyPageMenus does not touch the Waterfalls entry, so its visibility has to be set
        // here.
        if (menus_.Waterfalls1 != nullptr) menus_.Waterfalls1->setVisible(!all);
        applyPageMenus(CurrentPage());
    };
    h.WhiteBackground = [this] {
        return menus_.WhiteBackgroundforFR1 != nullptr && menus_.WhiteBackgroundforFR1->isChecked();
    };
    h.RedrawNow = [](bool evenPaused) {
        TLiveViewHost* views = CurrentLiveViews();
        return views != nullptr && views->RedrawDirect(evenPaused);
    };
    h.RedrawPhaseLater = [this] {
        // Starting a timer that already runs begins its interval anew, so a quick series of
        // changes keeps putting the redraw off instead of asking for one each time.
        if (timers_.FRnospinTimer != nullptr) timers_.FRnospinTimer->start();
    };
    h.RedrawLiveFR = [] {
        if (TLiveViewHost* views = CurrentLiveViews()) FrequencyResponsePage::RedrawLive(views->Views, false);
    };
    return h;
}

// Puts the window's content together: the strip, then the tabs, then the typed page pointers, and
// last the connection that reacts to a tab change. The menus have to exist already.
void TEasyAnalyzerForm::BuildPages() {
    auto* central = new QWidget(this);
    auto* col = new QVBoxLayout(central);
    col->setContentsMargins(2, 2, 2, 2);
    col->addWidget(BuildStatusStrip());
    PageControl1_ = new QTabWidget(central);
    PageControl1_->setObjectName("PageControl1");
    const PageHost host = MakePageHost();
    // The tab index is the numeric value of Page; CurrentPage and ShowPage cast straight from one
    // to the other. A tab that is inserted, left out or moved would make them name the wrong page.
    for (int i = 0; i < kPageCount; ++i) {
        const PageInfo& info = InfoOf(static_cast<Page>(i));
        pages_[static_cast<size_t>(i)] = info.Make(host);
        PageControl1_->addTab(pages_[static_cast<size_t>(i)]->Widget(), info.Caption);
    }
    // The pages whose controls the window's handlers reach by name.
    fresp_ = static_cast<FrequencyResponsePage*>(&PageOf(Page::FResp));
    // These casts are not checked at run time: the Make function that InfoOf names for a page has
    // to create exactly the class it is cast to here.
    spl_ = static_cast<SpectrumPage*>(&PageOf(Page::SPL));
    disto_ = static_cast<DistortionPage*>(&PageOf(Page::Disto));
    rt60_ = static_cast<ReverbPage*>(&PageOf(Page::RT60));
    scope_ = static_cast<ScopePage*>(&PageOf(Page::Scope));
    bass_ = static_cast<BassDecayPage*>(&PageOf(Page::BD));
    // Uses toggled, so a tick set by code takes effect as well as one set by the user. The page's
    // widget is the context object, so the connection ends with it and spl_ is not used after
    // that.
    connect(menus_.BigSPL, &QAction::toggled, spl_->Widget(), [this](bool on) { spl_->ShowBigSPL(on); });
    col->addWidget(PageControl1_, 1);
    setCentralWidget(central);
    // Connected only after the tabs are in, because adding the first tab already changes the
    // current index and would start a page change on a half-built window. The flag holds back the
    // changes that ShowPage makes itself.
    connect(PageControl1_, &QTabWidget::currentChanged, this, [this] {
        if (!inPageChange_) PageControl1Change(PageChangeSender::Control);
    });

    // Until the first watchdog tick the views and run controls stay hidden.
    PageControl1_->setVisible(false);
    // Hiding the prompt, the run buttons and the gain controls one by one leaves the strip itself
    // in place, so the layout does not jump when they appear.
    strip_.pSourcePrompt->setVisible(false);
    strip_.sbRun->setVisible(false);
    strip_.sbPause->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{strip_.tbRecLevel, strip_.cbAutoGain, strip_.tbGain96k,
                                                      strip_.lbGain96k, strip_.cbAtten})
        w->setVisible(false);
}

// Reads both background ticks and sets all the colours from them, so it can be called after either
// one changes. It needs the menus and the pages.
void TEasyAnalyzerForm::ApplyChartColors() {
    const bool white = menus_.WhiteBackgroundforFR1->isChecked();
    // With the white tick on, the chart's own tint is ignored. Otherwise the tint serves for both
    // the outer area and the plot: 0xF5F5D8 is blue F5, green F5, red D8, a pale cyan.
    auto back = [&](KChartView* c, std::int32_t bgr) {
        c->SetBackgroundColor(Bgr(white ? 0xFFFFFF : bgr));
        c->SetPlotBackgroundColor(Bgr(white ? 0xFFFFFF : bgr));
    };
    back(fresp_->chFResp, 0xF5F5D8);
    back(fresp_->chIR, 0xD0F8CD);
    back(rt60_->chRT60, 0xFFE0D7);
    back(Chart(ChartRole::BassResponse), 0xBDFDFC);
    back(Chart(ChartRole::BassDecay), 0xBDFDFC);
    // The scope follows its own menu entry, so it can be white while the other charts are tinted,
    // or the other way round.
    const bool whiteScope = menus_.whitescope->isChecked();
    Chart(ChartRole::Scope)->SetBackgroundColor(Bgr(whiteScope ? 0xFFFFFF : 0x72C501));
    Chart(ChartRole::Scope)->SetPlotBackgroundColor(Bgr(whiteScope ? 0xFFFFFF : 0x72C501));
    Chart(ChartRole::Scope)->LeftAxis().SetGridColor(Bgr(0x808080));
    // A white trace would vanish on a white ground, so the scope line turns dark blue there
    // (0x800000 has only its blue byte set).
    Series(SeriesRole::Scope)->SetColor(Bgr(whiteScope ? 0x800000 : 0xFFFFFF));
    palette_.SetWhiteBackground(white);
    // The palette has to be switched before it is handed over, or the overlays would get the
    // colours for the previous background. Without overlays there is nothing to pass on.
    if (parts_.Overlays != nullptr) parts_.Overlays->SetPalette(palette_.Colors);
}

// A tab control without tabs reports index -1; the lower bound turns that into the first page.
Page TEasyAnalyzerForm::CurrentPage() const {
    return static_cast<Page>(std::max(0, PageControl1_->currentIndex()));
}

int TEasyAnalyzerForm::MeasModeNow() const {
    return static_cast<int>(Playback().MeasMode.load());
}

// Setting the tab would raise currentChanged and run the page change with Control as the sender.
// The flag stops that, and the change then runs exactly once with the caller's sender, even if p
// was already the current page and no signal came.
void TEasyAnalyzerForm::ShowPage(Page p, PageChangeSender sender) {
    {
        inPageChange_ = true;
        PageControl1_->setCurrentIndex(static_cast<int>(p));
        inPageChange_ = false;
    }
    PageControl1Change(sender);
}

// Goes by the measurement mode in the playback state, not by the selected tab.
KChartView* TEasyAnalyzerForm::ActiveChart() const {
    return PageOf(PageOfMeasMode(static_cast<int>(Playback().MeasMode.load()))).MainChart();
}

// Collects the few facts the choice depends on, lets PageMenusFor decide, and only carries out the
// answer. A new rule belongs in PageMenusFor; a new entry also needs a line here. Whole menus are
// hidden through their menuAction, which is their entry in the bar.
void TEasyAnalyzerForm::applyPageMenus(Page p) {
    PageMenuInputs in;
    in.windowModeAll = fresp_->rbAll->isChecked();
    in.etcSelected = rt60_->View() == 1;
    in.toneSetActive = Stimulus().toneSets.ToneSetActive.load();
    in.frStimulus = Capture().CurrentPassSettings().FRStimulus;
    const PageMenus m = PageMenusFor(p, in);
    menus_.SaveAverage1->setVisible(m.SaveAverage1);
    menus_.LoadToAvgCurve1->setVisible(m.LoadToAvgCurve1);
    menus_.PhaseRestore1->setVisible(m.PhaseRestore1);
    menus_.SaveIR1->setVisible(m.SaveIR1);
    menus_.SaveIRasWAVfile1->setVisible(m.SaveIRasWAVfile1);
    fresp_->cbAutWE->setVisible(m.cbAutWE);
    menus_.AddedBassCurves1->menuAction()->setVisible(m.AddedBassCurves1);
    menus_.AddedETC1->menuAction()->setVisible(m.AddedETC1);
    menus_.Scopethicktrace1->setVisible(m.Scopethicktrace1);
    menus_.whitescope->setVisible(m.whitescope);
    menus_.mIRshift->setVisible(m.mIRshift);
    menus_.Curves1->menuAction()->setVisible(m.Curves1);
    menus_.space2->setVisible(m.space2);
    menus_.Math1->menuAction()->setVisible(m.Math1);
    menus_.N3Dplot->menuAction()->setVisible(m.N3Dplot);
    menus_.FilesintoAverage1->setVisible(m.FilesintoAverage1);
    menus_.Save2->setVisible(m.Save2);
    // An empty caption means that the page has none of its own, and the entry keeps the text from
    // the page before. Only the first character is tested, so Save2Caption must not return null.
    if (*Save2Caption(p)) menus_.Save2->setText(Save2Caption(p));
    menus_.Generator1->setVisible(m.Generator1);
    menus_.WhiteBackgroundforFR1->setVisible(m.WhiteBackgroundforFR1);
    menus_.ShowCurveangles1->setVisible(m.ShowCurveangles1);
    menus_.DriverFileMode1->setVisible(m.DriverFileMode1);
    menus_.BigSPL->setVisible(m.BigSPL);
    menus_.mnCompression->setVisible(m.mnCompression);
    menus_.mSpkrPower->setVisible(m.mSpkrPower);
    // This only hides the choice. Showing it is left to rgEtcRT60Click, which PageControl1Change
    // calls on the RT60 page, because it depends on the view selected there.
    if (!m.rgSTI) rt60_->rgSTI->setVisible(false);
}

// Hands a page's settings to the capture side. The optional ones (free run, level step position,
// samples in 100 ms) change only when the page gives a value; otherwise the value already in force
// stays.
void TEasyAnalyzerForm::PublishPageCapture(const PageCaptureSettings& s) {
    if (s.freeRunCapture) FreeRunCapture = *s.freeRunCapture;
    SyncCapture = s.syncCapture;
    if (s.levelStepPosition) LevelStepPosition = *s.levelStepPosition;
    Capture().SkipCaptures.store(s.skipCaptures);
    // Works on a copy of the present configuration, so the fields this page does not set keep
    // their values when the whole group is published.
    CaptureConfig c = Capture().CurrentCaptureConfig();
    c.MeasMode = s.measMode;
    c.CaptureLength = s.captureLength;
    if (s.samples100ms) c.Samples100ms = *s.samples100ms;
    c.PhotoSyncAlign = s.syncCapture;
    // Takes the member, not s.freeRunCapture, which may be empty. The member therefore has to be
    // updated first, at the top of this method.
    c.KeepOverlap = FreeRunCapture;
    // One group, and a restart of the collection: no set begun under the old settings is handed over.
    Capture().PublishCaptureConfig(c, true);
    Capture().CaptureFill.store(0);
}

// Runs for more than a new tab: a change of measurement, stimulus or capture length comes here as
// well. It sets the menus, gathers the inputs, lets PageCaptureSettingsFor decide, prepares tables
// and prompt, publishes the settings, and last lets go of stimuli the page does not use. Each step
// must bear being repeated on the same page.
void TEasyAnalyzerForm::PageControl1Change(PageChangeSender sender) {
    const Page p = CurrentPage();
    // The count of automatic gain ticks starts afresh and its warnings are allowed again;
    // PublishFastTimer follows so that the new values are passed on.
    fast_.autoGainTicks = 0;
    fast_.autoGainWarningsOff = false;
    PublishFastTimer();
    applyPageMenus(p);

    PageChangeInputs in;
    // One snapshot serves the rate, its factor and the block length, so the three belong together
    // even if the rate is changed meanwhile.
    const RateSnapshot rc = CurrentRate();
    in.rateFactor = rc->RateFactor;
    in.sampleRate = rc->SampleRate;
    in.blockLength = rc->BlockLength;
    in.scopeAxisMaxMs = Chart(ChartRole::Scope)->BottomAxis().Maximum();
    in.ultraLongSweep = UltraLongSweepAvailable && disto_->cbSweepLength->isChecked();
    in.frStimulus = Capture().CurrentPassSettings().FRStimulus;
    // Read before PublishPageCapture sends out the new mode, so the decision can compare old and
    // new.
    in.previousMeasMode = static_cast<int>(Playback().MeasMode.load());
    in.sender = sender;
    // Loads the pointer once and keeps its own reference, so the table cannot disappear between
    // the null check and the size. A table not yet made counts as length 0.
    auto points = [](const AtomicSharedPtr<const TSineTable>& t) {
        auto p = t.load();
        return p ? static_cast<int>(p->Sin.size()) : 0;
    };
    in.mainSineTableLength = points(SineTables().FFTSinTable);
    in.halfSineTableLength = points(SineTables().FFTSinTableHalf);
    // Worked out from the rate factor rather than read from a table: factor 2 gives 524288 here
    // and 262144 for the short one.
    in.longInverseLength = in.rateFactor * 262144; // the inverse sweeps rebuild themselves with the stimuli
    in.shortInverseLength = in.rateFactor * 131072;
    const PageCaptureSettings s = PageCaptureSettingsFor(p, in);

    if (s.sampleRateFFromRate)
        UpdateRate([](RateConfig& c) { c.SampleRateF = static_cast<double>(c.SampleRate); });
    // viewsDirty has three cases: unset leaves the flag alone, while a given true or false is
    // written, so a page can also clear it.
    if (TLiveViewHost* h = CurrentLiveViews(); h != nullptr && s.viewsDirty)
        h->Views.ViewsDirty = *s.viewsDirty;
    // Only a request is left here; the worker thread picks the flag up in its own time, and this
    // thread does not wait for it.
    if (s.axisRebuildRequest) Worker().AxisRebuildRequested.store(true);
    if (s.smoothingReapplied) {
        // The box of the page shown is the one whose choice counts; a page without its own box
        // uses that of the frequency response. onSmoothingChanged then copies the choice to the
        // others.
        QComboBox* box = p == Page::SPL     ? spl_->cbSmoothSA
                         : p == Page::Disto ? disto_->cbSmoothHD
                                            : fresp_->cbSmoothFR;
        onSmoothingChanged(box);
    }
    // Comes after applyPageMenus and shows both scope entries on this page whatever PageMenusFor
    // answered.
    if (p == Page::Scope) {
        menus_.whitescope->setVisible(true);
        menus_.Scopethicktrace1->setVisible(true);
    }
    // Leaving the page hid the controls of its view (the speech index choice); coming back shows
    // those the view needs.
    if (p == Page::RT60) rt60_->rgEtcRT60Click();
    // The new table is complete before it replaces the old one in a single store, so a reader gets
    // one or the other whole, and a reader still holding the old one keeps it alive. The lengths
    // are 262144 and 131072 times the rate factor.
    if (s.rebuildMainSineTable) SineTables().FFTSinTable.store(MakeSineTable(262144 * in.rateFactor));
    if (s.rebuildHalfSineTable) SineTables().FFTSinTableHalf.store(MakeSineTable(131072 * in.rateFactor));

    if (sender != PageChangeSender::None && !life_.IsPaused.load()) UpdateSourcePrompt();
    // Comes after the sine tables are stored, so that work begun under the new settings finds
    // tables of the matching length. Keep this order.
    PublishPageCapture(s);
    previousMeasMode_ = s.measMode;

    if (p == Page::SPL) {
        // The spectrum's running average counts its time from the page change.
        if (TLiveViewHost* h = CurrentLiveViews()) h->SpectrumUpdateTime = std::chrono::steady_clock::now();
    } else {
        // Off the spectrum page the tone set is switched off and its box unticked to match. The
        // box's signals are blocked meanwhile, so its handler does not run as if the user had
        // clicked it.
        Stimulus().toneSets.ToneSetActive.store(false);
        spl_->cbExcludeTones->blockSignals(true);
        spl_->cbExcludeTones->setChecked(false);
        spl_->cbExcludeTones->blockSignals(false);
    }
    // Stimulus buffers the page does not play are released (the output path holds its own reference
    // for the block it is filling).
    if (p != Page::RT60 && p != Page::Disto) Stimulus().SweepStimulus.store(nullptr);
    // The bass decay page alone keeps the short sweep, while RT60 and distortion share the long
    // one. Storing null drops only this reference; the buffer is freed when its last user lets go.
    if (p != Page::BD) Stimulus().ShortSweepStimulus.store(nullptr);
    // Stimulus 0 is the noise, so FRNoise becomes true for 0 and false for any other choice. Other
    // pages leave the flag as it was.
    if (p == Page::FResp)
        Capture().UpdatePassSettings([](PassSettings& s) { s.FRNoise = s.FRStimulus == 0; });
}

// Writes colour and text from the page, the pause state, the stimulus and the long sweep choice.
// The dirty flag is cleared before these are read, so a change flagged during the work is not
// wiped out and leads to another refresh.
void TEasyAnalyzerForm::UpdateSourcePrompt() {
    SourcePromptDirty = false;
    const SourcePrompt sp =
        SourcePromptFor(CurrentPage(), life_.IsPaused.load(), Capture().CurrentPassSettings().FRStimulus,
                        UltraLongSweepAvailable && disto_->cbSweepLength->isChecked());
    QPalette pal = strip_.pSourcePrompt->palette();
    pal.setColor(QPalette::Window, Bgr(static_cast<std::int32_t>(sp.background)));
    strip_.pSourcePrompt->setPalette(pal);
    // The prompts in 10 points; the paused text in the size the panel had.
    FitLabel* prompt = strip_.pSourcePrompt;
    prompt->SetFittedText(QString::fromLatin1(sp.text),
                          life_.IsPaused.load() ? prompt->WantedPointSize() : 10.0);
    // The prompt can be refreshed without a page change, so the noise flag is brought into line
    // with the stimulus here as well.
    if (CurrentPage() == Page::FResp)
        Capture().UpdatePassSettings([](PassSettings& s) { s.FRNoise = s.FRStimulus == 0; });
}

void TEasyAnalyzerForm::onSmoothingChanged(QComboBox* box) {
    // The three boxes move together (the last one read wins at start-up).
    const int item = box->currentIndex();
    // Smoothing widths in octaves, indexed by the position in the box: item 0 is no smoothing,
    // item 6 is a third of an octave, item 7 half of one. The order has to match the entries of
    // the boxes. No selection (-1) or an index past the table gives 0.
    static constexpr double kWidth[] = {0, 1.0 / 96, 1.0 / 48, 1.0 / 24, 1.0 / 12, 1.0 / 6, 1.0 / 3, 0.5};
    const double width = item >= 0 && item < 8 ? kWidth[item] : 0.0;
    UpdateGrid([width](DisplayGrid& g) { g.SmoothOctaves = width; });
    if (box == spl_->cbSmoothSA) spl_->TonesNoise->setVisible(width != 0.0);
    for (QComboBox* other : {fresp_->cbSmoothFR, spl_->cbSmoothSA, disto_->cbSmoothHD}) {
        if (other == box) continue;
        // Without the blocker, setting the other boxes would raise their change signals and lead
        // back into this method. It lasts for one turn of the loop, so each box gets its signals
        // back at once.
        QSignalBlocker block(other);
        other->setCurrentIndex(item);
    }
    SaveViewSettings();
}

} // namespace kel
