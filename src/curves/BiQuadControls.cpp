#include "curves/BiQuadControls.h"

#include "curves/AverageCurveFeature.h"
#include "curves/BQExportForm.h"
#include "features/FeatureHost.h"
#include "io/DataMathText.h"
#include "io/EqTextFiles.h"
#include "io/FrdFile.h"
#include "io/TextFile.h"
#include "widgets/AppMessage.h"
#include "widgets/ChartSeries.h"
#include "widgets/EditReal.h"
#include "widgets/UseHTMLHelp.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace kel {

namespace {

const char* const kNoAverageMessage =
    "Equalizer available ONLY when Average Curve is shown!\r\n(you can load an Average Curve from the "
    "\"File\"->\"Load To Avg Curve\" or \"Make Weighted Average\" menus)";
constexpr int kHelpContext = 115;
constexpr int kTickMs = 250;
const double kRates[3] = {48000.0, 96000.0, 192000.0};

TEditRealSpin* NewEdit(QWidget* parent, const QString& name, const QString& units, double lo, double hi,
                       double value, StepModeT step) {
    auto* e = new TEditRealSpin(parent);
    e->setObjectName(name);
    e->SetUnits(units);
    e->SetShowUnits(!units.isEmpty());
    e->SetMinValue(lo);
    e->SetMaxValue(hi);
    e->SetStepMode(step);
    e->SetRealValue(value);
    // The spin control has no size of its own to offer a layout.
    e->setMinimumWidth(100);
    e->setFixedHeight(24);
    return e;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QString DotText(double v) {
    std::string s;
    FloatToStrDot(s, v);
    return QString::fromStdString(s);
}

} // namespace

TBQForm::TBQForm(FeatureHost& Host, AverageCurveFeature& Average, EqualizerLinks Links, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      host_(Host), average_(Average), links_(std::move(Links)) {
    setObjectName("BQForm");
    setWindowTitle("Equalizer Configuration (operates on Average Curve)");
    auto* col = new QVBoxLayout(this);

    // Target, boost limits and band.
    auto* top = new QHBoxLayout;
    rgTargetCurve = new QGroupBox("Define Target Curve", this);
    rgTargetCurve->setObjectName("rgTargetCurve");
    {
        auto* l = new QVBoxLayout(rgTargetCurve);
        auto* radios = new QHBoxLayout;
        rbTargetSlope = new QRadioButton("Slope", rgTargetCurve);
        rbTargetFile = new QRadioButton("FRD file", rgTargetCurve);
        rbTargetSlope->setChecked(true);
        radios->addWidget(rbTargetSlope);
        radios->addWidget(rbTargetFile);
        l->addLayout(radios);
        pTargetSlope = new QWidget(rgTargetCurve);
        auto* ps = new QHBoxLayout(pTargetSlope);
        ps->setContentsMargins(0, 0, 0, 0);
        ps->addWidget(new QLabel("Slope of response target curve", pTargetSlope));
        ersTargetSlope = NewEdit(pTargetSlope, "ersTargetSlope", "dB/Oct", -24, 24, 0, smReal);
        ersTargetSlope->SetRealInc(0.25);
        ps->addWidget(ersTargetSlope);
        pTargetFile = new QWidget(rgTargetCurve);
        auto* pf = new QHBoxLayout(pTargetFile);
        pf->setContentsMargins(0, 0, 0, 0);
        OpenTargFileBtn = NewButton(pTargetFile, "OpenTargFileBtn", "Target File");
        stEQTarget = new QLabel(pTargetFile);
        stEQTarget->setObjectName("stEQTarget");
        pf->addWidget(OpenTargFileBtn);
        pf->addWidget(stEQTarget, 1);
        // Both panels take the same place: one of them is shown.
        l->addWidget(pTargetSlope);
        l->addWidget(pTargetFile);
        pTargetFile->hide();
        auto* off = new QHBoxLayout;
        off->addWidget(new QLabel("Target offset", rgTargetCurve));
        ersTargetOffset = NewEdit(rgTargetCurve, "ersTargetOffset", "dB", -100, 100, 0, smReal);
        off->addWidget(ersTargetOffset);
        cbLockTarget = new QCheckBox("lock", rgTargetCurve);
        cbLockTarget->setObjectName("cbLockTarget");
        off->addWidget(cbLockTarget);
        l->addLayout(off);
    }
    top->addWidget(rgTargetCurve);

    rgBoostLimits = new QGroupBox("Gain Boost Limits", this);
    rgBoostLimits->setObjectName("rgBoostLimits");
    {
        auto* l = new QVBoxLayout(rgBoostLimits);
        auto* radios = new QHBoxLayout;
        rbBoostFixed = new QRadioButton("Fixed", rgBoostLimits);
        rbBoostFile = new QRadioButton("FRD file", rgBoostLimits);
        rbBoostFixed->setChecked(true);
        radios->addWidget(rbBoostFixed);
        radios->addWidget(rbBoostFile);
        l->addLayout(radios);
        pBoostFixed = new QWidget(rgBoostLimits);
        auto* pb = new QHBoxLayout(pBoostFixed);
        pb->setContentsMargins(0, 0, 0, 0);
        pb->addWidget(new QLabel("maximum boost, all filters combined", pBoostFixed));
        ersMaxAll = NewEdit(pBoostFixed, "ersMaxAll", "dB", 0, 25, eq_.EqMaxCombined, smReal);
        pb->addWidget(ersMaxAll);
        pBoostFile = new QWidget(rgBoostLimits);
        auto* pbf = new QHBoxLayout(pBoostFile);
        pbf->setContentsMargins(0, 0, 0, 0);
        OpenBoostFileBtn = NewButton(pBoostFile, "OpenBoostFileBtn", "Boost Limit File");
        stBoostLimit = new QLabel(pBoostFile);
        stBoostLimit->setObjectName("stBoostLimit");
        pbf->addWidget(OpenBoostFileBtn);
        pbf->addWidget(stBoostLimit, 1);
        l->addWidget(pBoostFixed);
        l->addWidget(pBoostFile);
        pBoostFile->hide();
        auto* per = new QHBoxLayout;
        lblMaxPer = new QLabel("maximum boost per filter", rgBoostLimits);
        lblMaxPer->setObjectName("lblMaxPer");
        ersMaxPer = NewEdit(rgBoostLimits, "ersMaxPer", "dB", 0, 25, eq_.EqMaxPerFilter, smReal);
        per->addWidget(lblMaxPer);
        per->addWidget(ersMaxPer);
        l->addLayout(per);
    }
    top->addWidget(rgBoostLimits);
    col->addLayout(top);

    auto* band = new QHBoxLayout;
    band->addWidget(new QLabel("EQ from", this));
    ersOptFStart = NewEdit(this, "ersOptFStart", "Hz", 5, 20000, eq_.EqBandStart, smLog);
    ersOptFStart->SetEngUnits(true);
    band->addWidget(ersOptFStart);
    band->addWidget(new QLabel("to", this));
    ersOptFStop = NewEdit(this, "ersOptFStop", "Hz", 5, 20000, eq_.EqBandStop, smLog);
    ersOptFStop->SetEngUnits(true);
    band->addWidget(ersOptFStop);
    ddboxSR = new QComboBox(this);
    ddboxSR->setObjectName("ddboxSR");
    ddboxSR->addItems({"DSP rate=48 kHz", "DSP rate=96 kHz", "DSP rate=192 kHz"});
    band->addWidget(ddboxSR);
    band->addStretch();
    col->addLayout(band);

    auto* run = new QHBoxLayout;
    btnInitAutoEQ = NewButton(this, "btnInitAutoEQ", "Reset Auto Values and Opt");
    Optimize = NewButton(this, "Optimize", "Optimize from current values");
    btnStopOpt = NewButton(this, "btnStopOpt", "Stop Optimizing");
    btnStopOpt->hide();
    run->addWidget(btnInitAutoEQ);
    run->addWidget(Optimize);
    run->addWidget(btnStopOpt);
    run->addWidget(new QLabel("err=", this));
    lbErrVal = new QLabel(this);
    lbErrVal->setObjectName("lbErrVal");
    lbErrVal->setMinimumWidth(120);
    run->addWidget(lbErrVal);
    run->addStretch();
    col->addLayout(run);

    auto* out = new QHBoxLayout;
    btnViewBQs = NewButton(this, "btnViewBQs", "View/Export BiQuads");
    btnExportEQ = NewButton(this, "btnExportEQ", "Make EQ FRD file");
    cbShowEQFilters = new QCheckBox("show parametric EQ filters", this);
    cbShowEQFilters->setObjectName("cbShowEQFilters");
    chbAutoEQ = new QCheckBox("use Auto EQ with selected bands", this);
    chbAutoEQ->setObjectName("chbAutoEQ");
    chbAutoEQ->hide();
    out->addWidget(btnViewBQs);
    out->addWidget(btnExportEQ);
    out->addWidget(cbShowEQFilters);
    out->addStretch();
    col->addLayout(out);

    // The sections, shown with "show parametric EQ filters".
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    auto* g = new QGridLayout(GroupBox1);
    auto* all = new QHBoxLayout;
    all->addWidget(new QLabel("All :", GroupBox1));
    btnAllMan = NewButton(GroupBox1, "btnAllMan", "man");
    btnAllByp = NewButton(GroupBox1, "btnAllByp", "byp");
    btnAllAuto = NewButton(GroupBox1, "btnAllAuto", "auto");
    for (QPushButton* b : {btnAllMan, btnAllByp, btnAllAuto}) all->addWidget(b);
    all->addStretch();
    g->addLayout(all, 0, 0, 1, 3);
    for (int n = 0; n < EqSectionCount; ++n) g->addWidget(BuildSection(n), 1 + n / 3, n % 3);
    col->addWidget(GroupBox1);
    GroupBox1->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTickMs);

    BQExportForm = new TBQExportForm;
    host_.AddWindow(BQExportForm);

    ChooseOpenFile = [this](const QString& title) {
        return QFileDialog::getOpenFileName(this, title, QString(), "FRD Files (*.frd);;Text Files (*.txt)");
    };
    ChooseSaveFile = [this](const QString& title) {
        QFileDialog d(this, title, QString(), "Frequency response file (*.frd);;Text file (*.txt)");
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix("frd");
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front()
                                                                             : QString();
    };

    // --- handlers ---
    connect(rbTargetSlope, &QRadioButton::clicked, this, [this] { rgTargetCurveClick(); });
    connect(rbTargetFile, &QRadioButton::clicked, this, [this] { rgTargetCurveClick(); });
    connect(rbBoostFixed, &QRadioButton::clicked, this, [this] { rgBoostLimitsClick(); });
    connect(rbBoostFile, &QRadioButton::clicked, this, [this] { rgBoostLimitsClick(); });
    connect(OpenTargFileBtn, &QPushButton::clicked, this, [this] { OpenTargFileBtnClick(); });
    connect(OpenBoostFileBtn, &QPushButton::clicked, this, [this] { OpenBoostFileBtnClick(); });
    ersTargetSlope->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.EqTargetSlope = v;
        PrepareEqData();
    };
    ersTargetOffset->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.EqTargetOffset = v;
        PrepareEqData();
    };
    connect(cbLockTarget, &QCheckBox::clicked, this, [this](bool on) {
        eq_.LockTarget = on;
        ersTargetOffset->setVisible(!on);
        if (!on) PrepareEqData();
    });
    ersMaxAll->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.SetMaxCombined(v);
        ersMaxPer->SetRealValue(eq_.EqMaxPerFilter);
        PrepareEqData();
    };
    ersMaxPer->EditReal()->OnValChange = [this](TEditReal*, double v) {
        const double combined = eq_.EqMaxCombined;
        eq_.SetMaxPerFilter(v);
        ersMaxAll->SetRealValue(eq_.EqMaxCombined);
        if (eq_.EqMaxCombined != combined) PrepareEqData();
    };
    ersOptFStart->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.SetBandStart(v);
        ersOptFStart->SetRealValue(eq_.EqBandStart);
        ersOptFStop->SetRealValue(eq_.EqBandStop);
        PrepareEqData();
    };
    ersOptFStop->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.SetBandStop(v);
        ersOptFStart->SetRealValue(eq_.EqBandStart);
        ersOptFStop->SetRealValue(eq_.EqBandStop);
        PrepareEqData();
    };
    connect(ddboxSR, &QComboBox::activated, this, [this](int i) { ddboxSRChange(i); });
    connect(btnAllMan, &QPushButton::clicked, this, [this] {
        for (int n = 0; n < EqSectionCount; ++n) ModeGroups[n]->button(0)->click();
    });
    connect(btnAllByp, &QPushButton::clicked, this, [this] {
        for (int n = 0; n < EqSectionCount; ++n) ModeGroups[n]->button(1)->click();
    });
    connect(btnAllAuto, &QPushButton::clicked, this, [this] {
        for (int n = 0; n < EqSectionCount; ++n) ModeGroups[n]->button(2)->click();
        SyncAutoCheck();
    });
    connect(cbShowEQFilters, &QCheckBox::clicked, this, [this] { chbAutoEQClick(); });
    connect(chbAutoEQ, &QCheckBox::clicked, this, [this] { chbAutoEQClick(); });
    connect(btnInitAutoEQ, &QPushButton::clicked, this, [this] { btnInitAutoEQClick(); });
    connect(Optimize, &QPushButton::clicked, this, [this] { OptimizeClick(); });
    connect(btnStopOpt, &QPushButton::clicked, this, [this] { btnStopOptClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(btnViewBQs, &QPushButton::clicked, this, [this] { btnViewBQsClick(); });
    connect(btnExportEQ, &QPushButton::clicked, this, [this] { btnExportEQClick(); });

    ShowEqualizer1 =
        host_.AddMenuAction(MenuRole::Curves, "Show Equalizer", [this] { ShowEqualizer1Click(); });
    if (ShowEqualizer1 != nullptr) {
        ShowEqualizer1->setObjectName("ShowEqualizer1");
        ShowEqualizer1->setCheckable(true);
    }
    ShowEdits();
}

TBQForm::~TBQForm() = default;

QGroupBox* TBQForm::BuildSection(int n) {
    auto* box = new QGroupBox(QString("Section %1").arg(n + 1), GroupBox1);
    box->setObjectName(QString("GroupBoxSection%1").arg(n + 1));
    auto* l = new QGridLayout(box);
    auto* kind = new QComboBox(box);
    kind->setObjectName(QString("cob%1").arg(n + 1));
    kind->addItems({"PEQ", "High Shelf", "Low Shelf"});
    auto* modes = new QButtonGroup(box);
    auto* radios = new QHBoxLayout;
    const char* captions[3] = {"Man", "Byp", "Auto"};
    for (int m = 0; m < 3; ++m) {
        auto* r = new QRadioButton(captions[m], box);
        r->setObjectName(QString("RadioGroup%1_%2").arg(n + 1).arg(captions[m]));
        modes->addButton(r, m);
        radios->addWidget(r);
    }
    modes->button(0)->setChecked(true);
    auto* f = NewEdit(box, QString("ersF%1").arg(n + 1), "Hz", EqDesigner::FreqMin, eq_.MaxFrequency(),
                      eq_.Edits[n].Freq, smLog);
    f->SetEngUnits(true);
    auto* q = NewEdit(box, QString("ersQ%1").arg(n + 1), "Q", EqDesigner::EqQMin, EqDesigner::EqQMax,
                      eq_.Edits[n].Q, smReal);
    q->SetEngUnits(false);
    q->SetRealInc(0.1);
    q->SetMinMag(0.1);
    auto* db = NewEdit(box, QString("ersdB%1").arg(n + 1), "dB", -EqDesigner::GainLimit,
                       EqDesigner::GainLimit, 0.0, smReal);
    db->SetEngUnits(false);
    db->SetRealInc(0.1);
    db->SetMinMag(0.1);
    // A bypassed section hides its values but keeps their place, so nothing moves under the pointer.
    for (QWidget* w : std::initializer_list<QWidget*>{kind, f, q, db}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
    }
    // One value a row, wide enough for the digits the search writes.
    l->addWidget(kind, 0, 0);
    l->addLayout(radios, 0, 1);
    l->addWidget(f, 1, 0, 1, 2);
    l->addWidget(q, 2, 0, 1, 2);
    l->addWidget(db, 3, 0, 1, 2);
    GroupBoxes[n] = box;
    KindBoxes[n] = kind;
    ModeGroups[n] = modes;
    FreqEdits[n] = f;
    QEdits[n] = q;
    GainEdits[n] = db;

    connect(kind, &QComboBox::activated, this, [this, n](int i) {
        eq_.SetKind(n, i);
        RefreshEqCurve();
    });
    connect(modes, &QButtonGroup::idClicked, this, [this, n](int) { SectionModeChanged(n); });
    f->EditReal()->OnValChange = [this, n](TEditReal*, double v) {
        eq_.SetFreq(n, v);
        RefreshEqCurve();
    };
    q->EditReal()->OnValChange = [this, n](TEditReal*, double v) {
        eq_.SetQ(n, v);
        RefreshEqCurve();
    };
    db->EditReal()->OnValChange = [this, n](TEditReal*, double v) {
        eq_.SetGain(n, v);
        RefreshEqCurve();
    };
    return box;
}

void TBQForm::ShowEdits() {
    for (int n = 0; n < EqSectionCount; ++n) {
        const EqSectionEdits& e = eq_.Edits[n];
        {
            const QSignalBlocker block(KindBoxes[n]);
            KindBoxes[n]->setCurrentIndex(e.KindIndex);
        }
        ModeGroups[n]->button(static_cast<int>(e.Mode))->setChecked(true);
        FreqEdits[n]->SetMaxValue(eq_.MaxFrequency());
        FreqEdits[n]->SetRealValue(e.Freq);
        QEdits[n]->SetRealValue(e.Q);
        GainEdits[n]->SetRealValue(e.GainDB);
        const bool bypassed = e.Mode == EqMode::Byp;
        const bool manual = e.Mode == EqMode::Man;
        for (QWidget* w :
             std::initializer_list<QWidget*>{KindBoxes[n], FreqEdits[n], QEdits[n], GainEdits[n]}) {
            w->setVisible(!bypassed);
            w->setEnabled(manual);
        }
    }
}

void TBQForm::SectionModeChanged(int n) {
    eq_.SetMode(n, static_cast<EqMode>(ModeGroups[n]->checkedId()));
    ShowEdits();
    RefreshEqCurve();
    SyncAutoCheck();
}

void TBQForm::SyncAutoCheck() {
    const bool any = eq_.AnyAuto();
    if (chbAutoEQ->isChecked() == any) return;
    chbAutoEQ->setChecked(any);
    chbAutoEQClick();
}

bool TBQForm::AverageUsable() const {
    const CurveSeries& a = average_.Hold().Average;
    return a.Active && a.size() > 2;
}

void TBQForm::ReadAverage() {
    const CurveSeries& a = average_.Hold().Average;
    if (a.Active)
        eq_.SetAverage(a.X, a.Y);
    else
        eq_.SetAverage({}, {});
}

void TBQForm::ShowEqualizer1Click() {
    if (!AverageUsable()) {
        ShowAppMessage(kNoAverageMessage);
        hide();
        if (ShowEqualizer1 != nullptr) ShowEqualizer1->setChecked(false);
        if (links_.EQdCurve != nullptr) links_.EQdCurve->SetActive(false);
        return;
    }
    if (isVisible()) {
        hide();
        return;
    }
    if (!activated_) {
        // Opens centred on the desktop.
        adjustSize();
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    if (ShowEqualizer1 != nullptr) ShowEqualizer1->setChecked(true);
}

void TBQForm::AverageChanged() {
    if (!AverageUsable()) {
        // The curves go with the average they were designed on.
        for (ChartSeries* s : {links_.EQdCurve, links_.EQTargetCurve}) {
            if (s == nullptr) continue;
            s->Clear();
            s->SetActive(false);
        }
        hide();
        return;
    }
    if (isVisible()) {
        chbAutoEQClick();
        RefreshEqCurve();
    }
}

void TBQForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!activated_) activated_ = true;
    // The equalized curve is drawn last, so the designer opens showing it whatever the modes.
    chbAutoEQClick();
    RefreshEqCurve();
}

void TBQForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A search left running would draw the equalized curve again with the designer closed.
    if (eq_.EqOptimizing) btnStopOptClick();
    if (ShowEqualizer1 != nullptr) ShowEqualizer1->setChecked(false);
    for (ChartSeries* s : {links_.EQdCurve, links_.EQTargetCurve})
        if (s != nullptr) s->SetActive(false);
}

void TBQForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) {
        ShowHelpContext(kHelpContext);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TBQForm::ApplyHeight() {
    const bool full = cbShowEQFilters->isChecked();
    GroupBox1->setVisible(full);
    // Full height with the sections, compact (down to "show parametric EQ filters") without.
    if (layout() != nullptr) layout()->activate();
    resize(width(), sizeHint().height());
}

void TBQForm::chbAutoEQClick() {
    ApplyHeight();
    ersMaxPer->setVisible(chbAutoEQ->isChecked());
    lblMaxPer->setVisible(chbAutoEQ->isChecked());
    if (!chbAutoEQ->isChecked()) {
        for (ChartSeries* s : {links_.EQTargetCurve, links_.EQdCurve}) {
            if (s == nullptr) continue;
            s->Clear();
            s->SetActive(false);
        }
    }
    PrepareEqData();
}

void TBQForm::PrepareEqData() {
    ReadAverage();
    if (!eq_.PrepareEqData()) return;
    if (ChartSeries* s = links_.EQTargetCurve) {
        const CurveSeries& t = eq_.TargetCurve();
        s->Replace(t.X, t.Y);
        s->SetActive(true);
    }
}

void TBQForm::RefreshEqCurve() {
    if (!activated_) return;
    ReadAverage();
    if (!eq_.HasAverage()) return;
    const CurveSeries out = eq_.EqualizedCurve();
    if (ChartSeries* s = links_.EQdCurve) {
        s->Replace(out.X, out.Y);
        s->SetActive(true);
    }
}

void TBQForm::rgTargetCurveClick() {
    const bool file = rbTargetFile->isChecked();
    pTargetSlope->setVisible(!file);
    pTargetFile->setVisible(file);
    eq_.TargetFromFile = file;
    if (file)
        OpenTargFileBtnClick();
    else
        PrepareEqData();
}

void TBQForm::rgBoostLimitsClick() {
    const bool file = rbBoostFile->isChecked();
    pBoostFixed->setVisible(!file);
    pBoostFile->setVisible(file);
    eq_.BoostFromFile = file;
    if (file) OpenBoostFileBtnClick();
}

void TBQForm::ddboxSRChange(int index) {
    if (index < 0 || index > 2) return;
    eq_.SetBiquadRate(kRates[index]);
    // Frequencies above the new limit were lowered to it: the edits and the curve follow.
    ShowEdits();
    RefreshEqCurve();
}

void TBQForm::UpdateOptimizeControls() {
    const bool running = eq_.EqOptimizing;
    for (QGroupBox* b : GroupBoxes) b->setEnabled(!running);
    btnViewBQs->setEnabled(!running);
    btnInitAutoEQ->setVisible(!running);
    Optimize->setVisible(!running);
    btnStopOpt->setVisible(running);
    if (!running) Timer1->stop();
}

void TBQForm::StartSearch(bool Seed) {
    eq_.EqOptimizing = true;
    UpdateOptimizeControls();
    PrepareEqData();
    const bool ok = eq_.Start(Seed);
    ShowEdits();
    RefreshEqCurve();
    if (!ok) {
        UpdateOptimizeControls();
        ShowAppMessage(QString::fromStdString(eq_.StartMessage()));
        return;
    }
    lbErrVal->setText(DotText(eq_.EqBestError));
    if (eq_.EqOptimizing) Timer1->start();
    UpdateOptimizeControls();
}

void TBQForm::btnInitAutoEQClick() {
    StartSearch(true);
}

void TBQForm::OptimizeClick() {
    StartSearch(false);
}

void TBQForm::btnStopOptClick() {
    eq_.Stop();
    UpdateOptimizeControls();
    // What is drawn and exported is the accepted point the edits show.
    ShowEdits();
    RefreshEqCurve();
}

void TBQForm::Timer1Timer() {
    if (eq_.EqStopRequest) {
        eq_.EqStopRequest = false;
        Timer1->stop();
        return;
    }
    if (eq_.OptimizerStep()) {
        ShowEdits();
        RefreshEqCurve();
        lbErrVal->setText(DotText(eq_.EqBestError));
    }
    if (!eq_.EqOptimizing) {
        UpdateOptimizeControls();
        if (eq_.RestartFailed) ShowAppMessage(QString::fromStdString(eq_.StartMessage()));
    }
}

bool TBQForm::LoadCurveFile(const QString& path, bool Target) {
    DataArray f, db, phase;
    std::string first, second;
    // Fewer than two points or falling frequencies fail with the reader's message.
    if (!LoadFRDCurve(f, db, phase, path.toStdString(), first, second)) return false;
    const QString name = QFileInfo(path).fileName();
    if (Target) {
        eq_.EqTargetFreqs = std::move(f);
        eq_.EqTargetFileDB = std::move(db);
        stEQTarget->setText(name);
    } else {
        eq_.EqBoostFreqs = std::move(f);
        eq_.EqBoostFileDB = std::move(db);
        stBoostLimit->setText(name);
    }
    return true;
}

bool TBQForm::ChooseCurveFile(bool Target) {
    const QString question = Target ? "\r\n\r\n\r\nWhat Target File do you want to use?"
                                    : "\r\n\r\n\r\nWhat Gain Boost Limit File do you want to use?";
    const QString title =
        Target ? "Select the Target Response file" : "Select the Boost Limit FRD Response file";
    auto giveUp = [this, Target] {
        if (Target) {
            rbTargetSlope->setChecked(true);
            rgTargetCurveClick();
        } else {
            rbBoostFixed->setChecked(true);
            rgBoostLimitsClick();
        }
        return false;
    };
    const int choice = links_.AskFileChoice ? links_.AskFileChoice(question) : 2;
    QString path, text, caption;
    switch (choice) {
    case 1:
        path = ChooseOpenFile(title);
        if (path.isEmpty() || !LoadCurveFile(path, Target)) return giveUp();
        return true;
    case -1: {
        path = ChooseOpenFile(title);
        if (path.isEmpty() || !LoadCurveFile(path, Target)) return giveUp();
        std::string content, why;
        if (!ReadTextFile(path.toStdString(), content, why)) return giveUp();
        text = QString::fromStdString(content);
        caption = QFileInfo(path).fileName();
        break;
    }
    case 3:
        text = EqTargetTemplateLine;
        caption = "(New File)";
        break;
    case 2:
        return giveUp();
    default:
        return false;
    }
    const std::optional<QString> edited = links_.EditText ? links_.EditText(caption, text) : std::nullopt;
    if (!edited) return giveUp();
    const QString target = ChooseSaveFile("Save file As");
    if (target.isEmpty()) return giveUp();
    std::vector<std::string> lines;
    for (const QString& l : edited->split('\n')) lines.push_back(QString(l).remove('\r').toStdString());
    std::string why;
    if (!WriteTextLinesReplacing(target.toStdString(), lines, why)) {
        ShowAppMessage("file save error! -- " + QString::fromStdString(why));
        return giveUp();
    }
    if (!LoadCurveFile(target, Target)) return giveUp();
    return true;
}

void TBQForm::OpenTargFileBtnClick() {
    ChooseCurveFile(true);
    if (rbTargetFile->isChecked()) PrepareEqData();
}

void TBQForm::OpenBoostFileBtnClick() {
    ChooseCurveFile(false);
}

void TBQForm::btnViewBQsClick() {
    RefreshEqCurve();
    std::vector<BiquadListSection> sections;
    if (!eq_.ExportSections(sections)) {
        ShowAppMessage("filter parameters aren't stable -- can't export");
        return;
    }
    QStringList lines;
    for (const std::string& l : BiquadListText(sections)) lines << QString::fromStdString(l);
    BQExportForm->SetText(lines.join('\n'));
    BQExportForm->show();
    BQExportForm->raise();
}

void TBQForm::btnExportEQClick() {
    ReadAverage();
    const std::vector<std::string> lines = eq_.IdealResponseLines();
    if (lines.empty()) return;
    const QString path = ChooseSaveFile("Save file As");
    if (path.isEmpty()) return;
    std::string why;
    if (!WriteTextLinesReplacing(path.toStdString(), lines, why))
        ShowAppMessage("file save error! -- " + QString::fromStdString(why));
}

} // namespace kel
