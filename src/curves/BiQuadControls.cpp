/*
 * Builds the equalizer window and connects its controls to the designer model, eq_. A handler
 * writes the new value to eq_ first and only then starts the work that reads it: target, limit and
 * band changes go to PrepareEqData, section values to RefreshEqCurve. Where one setting can move
 * another, the boxes are filled again from eq_, so the model and not the screen decides. The
 * constructor runs the Build functions first, since the steps after them use the controls they
 * create.
 */
#include "curves/BiQuadControls.h"

#include "curves/BQExportForm.h"
#include "features/FeatureHost.h"
#include "widgets/EditReal.h"
#include "widgets/SaveFileDialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kel {

namespace {

// The interval of the search timer in milliseconds: 250 gives at most four passes a second.
constexpr int kTickMs = 250;

// Makes a number box with its range, units and step mode. The value goes in last, when the range
// is already set, and no OnValChange handler is attached yet, so the starting value cannot set off
// a calculation. Empty units switch the unit display off.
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

} // namespace

// The model must be ready before the body runs, because the Build functions take starting values
// from eq_. CustomizeWindowHint drops the default title-bar buttons, so only the title and the
// close button asked for here remain.
TBQForm::TBQForm(FeatureHost& Host, AverageCurveFeature& Average, EqualizerLinks Links, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      host_(Host), average_(Average), links_(std::move(Links)) {
    setObjectName("BQForm");
    setWindowTitle("Equalizer Configuration (operates on Average Curve)");
    auto* col = new QVBoxLayout(this);
    // Target, boost limits and band; the search; the exports; the sections.
    auto* top = new QHBoxLayout;
    top->addWidget(BuildTargetBox());
    top->addWidget(BuildBoostBox());
    col->addLayout(top);
    col->addLayout(BuildBandRow());
    lbCoverage = new QLabel(this);
    lbCoverage->setObjectName("lbCoverage");
    // Its line is kept while it is hidden, so the window keeps its height when the note comes and goes.
    QSizePolicy keep = lbCoverage->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    lbCoverage->setSizePolicy(keep);
    lbCoverage->hide();
    col->addWidget(lbCoverage);
    col->addLayout(BuildRunRow());
    col->addLayout(BuildOutputRow());
    col->addWidget(BuildSections());
    // Hidden to match "show parametric EQ filters", which starts unchecked. This can only follow
    // BuildSections, which creates the box.
    GroupBox1->hide();

    // A separate window without a parent, handed to the host like the average feature's windows.
    BQExportForm = new TBQExportForm;
    host_.AddWindow(BQExportForm);

    ChooseOpenFile = [this](const QString& title) {
        return ChooseOpenFileName(this, title, "FRD Files (*.frd);;Text Files (*.txt)");
    };
    ChooseSaveFile = [this](const QString& title) {
        return ChooseSaveFileName(this, title, "Frequency response file (*.frd);;Text file (*.txt)", "frd");
    };

    ShowEqualizer1 =
        host_.AddMenuAction(MenuRole::Curves, "Show Equalizer", [this] { ShowEqualizer1Click(); });
    // If the host returns no action, the window works without a menu entry, so ShowEqualizer1 may
    // be null.
    if (ShowEqualizer1 != nullptr) {
        ShowEqualizer1->setObjectName("ShowEqualizer1");
        ShowEqualizer1->setCheckable(true);
    }
    // Runs last, when the controls built above exist.
    ShowEdits();
}

TBQForm::~TBQForm() = default;

// The target comes from a slope or from a file, each with its own panel. The offset and the lock
// lie outside both panels, so switching between the two does not take them away.
QGroupBox* TBQForm::BuildTargetBox() {
    rgTargetCurve = new QGroupBox("Define Target Curve", this);
    rgTargetCurve->setObjectName("rgTargetCurve");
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
    // Four steps make 1 dB/Oct.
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

    // "clicked" is used rather than "toggled": setChecked in code does not emit it, and a choice
    // runs the handler once, not once for each button of the pair.
    connect(rbTargetSlope, &QRadioButton::clicked, this, [this] { rgTargetCurveClick(); });
    connect(rbTargetFile, &QRadioButton::clicked, this, [this] { rgTargetCurveClick(); });
    connect(OpenTargFileBtn, &QPushButton::clicked, this, [this] { OpenTargFileBtnClick(); });
    // The value is stored before PrepareEqData is called; in the other order the preparation would
    // still use the old slope.
    ersTargetSlope->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.EqTargetSlope = v;
        PrepareEqData();
    };
    ersTargetOffset->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.EqTargetOffset = v;
        PrepareEqData();
    };
    // Locking only sets the flag and hides the offset. Unlocking also prepares the data again, so
    // that the offset box, visible once more, and the curves belong together.
    connect(cbLockTarget, &QCheckBox::clicked, this, [this](bool on) {
        eq_.LockTarget = on;
        ersTargetOffset->setVisible(!on);
        if (!on) PrepareEqData();
    });
    return rgTargetCurve;
}

// Holds two limits, one for all filters combined and one for each filter. The model ties them
// together, so a change in either box can show up in the other.
QGroupBox* TBQForm::BuildBoostBox() {
    rgBoostLimits = new QGroupBox("Gain Boost Limits", this);
    rgBoostLimits->setObjectName("rgBoostLimits");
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

    connect(rbBoostFixed, &QRadioButton::clicked, this, [this] { rgBoostLimitsClick(); });
    connect(rbBoostFile, &QRadioButton::clicked, this, [this] { rgBoostLimitsClick(); });
    connect(OpenBoostFileBtn, &QPushButton::clicked, this, [this] { OpenBoostFileBtnClick(); });
    // SetMaxCombined may also move the limit per filter, so that box is filled again from the
    // model. The data is prepared anew after every change here.
    ersMaxAll->EditReal()->OnValChange = [this](TEditReal*, double v) {
        eq_.SetMaxCombined(v);
        ersMaxPer->SetRealValue(eq_.EqMaxPerFilter);
        PrepareEqData();
    };
    ersMaxPer->EditReal()->OnValChange = [this](TEditReal*, double v) {
        // Remembered before the setter, which may move the combined limit as well. If it stays at,
        // say, 12, nothing is prepared; if the model moves it to 15, PrepareEqData runs.
        const double combined = eq_.EqMaxCombined;
        eq_.SetMaxPerFilter(v);
        ersMaxAll->SetRealValue(eq_.EqMaxCombined);
        if (eq_.EqMaxCombined != combined) PrepareEqData();
    };
    return rgBoostLimits;
}

// Sets the frequency band and the DSP rate. Both band edges have the same range, 5 to 20000 Hz,
// and leave it to the model to keep them consistent with each other.
QHBoxLayout* TBQForm::BuildBandRow() {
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
    // The handler receives the position in this list: 0 for 48 kHz, 1 for 96 kHz, 2 for 192 kHz.
    // Changing the order would change the rate chosen.
    ddboxSR->addItems({"DSP rate=48 kHz", "DSP rate=96 kHz", "DSP rate=192 kHz"});
    band->addWidget(ddboxSR);
    band->addStretch();

    // Both boxes are written back, including the one just edited, since the model may adjust the
    // entered value or move the other edge.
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
    // "activated" reports only the user's choice, so setting the index in code does not run the
    // handler.
    connect(ddboxSR, &QComboBox::activated, this, [this](int i) { ddboxSRChange(i); });
    return band;
}

// Holds the search controls and creates the timer that drives it. The timer is only prepared here,
// not started.
QHBoxLayout* TBQForm::BuildRunRow() {
    auto* run = new QHBoxLayout;
    btnInitAutoEQ = NewButton(this, "btnInitAutoEQ", "Reset Auto Values and Opt");
    Optimize = NewButton(this, "Optimize", "Optimize from current values");
    btnStopOpt = NewButton(this, "btnStopOpt", "Stop Optimizing");
    // Hidden at first because no search is running.
    btnStopOpt->hide();
    run->addWidget(btnInitAutoEQ);
    run->addWidget(Optimize);
    run->addWidget(btnStopOpt);
    run->addWidget(new QLabel("err=", this));
    lbErrVal = new QLabel(this);
    lbErrVal->setObjectName("lbErrVal");
    // Reserves room for the digits, so a short error value does not shrink the label.
    lbErrVal->setMinimumWidth(120);
    run->addWidget(lbErrVal);
    run->addStretch();
    // The search goes one pass a tick, so the window stays usable while it runs.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTickMs);

    connect(btnInitAutoEQ, &QPushButton::clicked, this, [this] { btnInitAutoEQClick(); });
    connect(Optimize, &QPushButton::clicked, this, [this] { OptimizeClick(); });
    connect(btnStopOpt, &QPushButton::clicked, this, [this] { btnStopOptClick(); });
    // The timeout arrives through the window's event loop, so a pass and a button handler run one
    // after the other, never at the same time.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    return run;
}

// Holds the exports and the two check boxes that govern the sections. The auto box starts hidden,
// like the sections it refers to.
QHBoxLayout* TBQForm::BuildOutputRow() {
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

    // Both boxes run the same handler, and the new state is not passed on, so the handler has to
    // read it from the boxes.
    connect(cbShowEQFilters, &QCheckBox::clicked, this, [this] { chbAutoEQClick(); });
    connect(chbAutoEQ, &QCheckBox::clicked, this, [this] { chbAutoEQClick(); });
    connect(btnViewBQs, &QPushButton::clicked, this, [this] { btnViewBQsClick(); });
    connect(btnExportEQ, &QPushButton::clicked, this, [this] { btnExportEQClick(); });
    return out;
}

// The sections, shown with "show parametric EQ filters".
QGroupBox* TBQForm::BuildSections() {
    // Has to exist before BuildSection is called, which uses it as the parent of each section.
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
    // Row 0 belongs to the "All" buttons and spans the three columns. Sections follow three to a
    // row: n = 4 lands in row 1 + 4 / 3 = 2, column 4 % 3 = 1.
    for (int n = 0; n < EqSectionCount; ++n) g->addWidget(BuildSection(n), 1 + n / 3, n % 3);

    // click() behaves like a press by the user: it moves the mark and makes the group emit
    // idClicked, so SectionModeChanged runs for each section. setChecked would move the mark only.
    // The ids are those given in BuildSection: 0 "Man", 1 "Byp", 2 "Auto".
    connect(btnAllMan, &QPushButton::clicked, this, [this] {
        for (int n = 0; n < EqSectionCount; ++n) ModeGroups[n]->button(0)->click();
    });
    connect(btnAllByp, &QPushButton::clicked, this, [this] {
        for (int n = 0; n < EqSectionCount; ++n) ModeGroups[n]->button(1)->click();
    });
    connect(btnAllAuto, &QPushButton::clicked, this, [this] {
        for (int n = 0; n < EqSectionCount; ++n) ModeGroups[n]->button(2)->click();
        // Runs once, after the last section has switched, so it sees the final modes and not a
        // mixture.
        SyncAutoCheck();
    });
    return GroupBox1;
}

// Builds the controls of one section and stores them under its index. n counts from 0 in the model
// and the arrays, while titles and object names count from 1, so n = 0 makes "Section 1" and
// "ersF1".
QGroupBox* TBQForm::BuildSection(int n) {
    auto* box = new QGroupBox(QString("Section %1").arg(n + 1), GroupBox1);
    box->setObjectName(QString("GroupBoxSection%1").arg(n + 1));
    auto* l = new QGridLayout(box);
    auto* kind = new QComboBox(box);
    kind->setObjectName(QString("cob%1").arg(n + 1));
    // SetKind receives the position in this list, so the order carries meaning: 0 "PEQ", 1 "High
    // Shelf", 2 "Low Shelf".
    kind->addItems({"PEQ", "High Shelf", "Low Shelf"});
    auto* modes = new QButtonGroup(box);
    auto* radios = new QHBoxLayout;
    const char* captions[3] = {"Man", "Byp", "Auto"};
    for (int m = 0; m < 3; ++m) {
        auto* r = new QRadioButton(captions[m], box);
        r->setObjectName(QString("RadioGroup%1_%2").arg(n + 1).arg(captions[m]));
        // The id is given explicitly because the "All" buttons fetch the radio buttons by 0, 1 and
        // 2. Without it, Qt would assign negative ids of its own.
        modes->addButton(r, m);
        radios->addWidget(r);
    }
    modes->button(0)->setChecked(true);
    // The upper limit is read once, while the box is built. If MaxFrequency later gives another
    // value, the box has to be told.
    auto* f = NewEdit(box, QString("ersF%1").arg(n + 1), "Hz", EqDesigner::FreqMin, eq_.MaxFrequency(),
                      eq_.Edits[n].Freq, smLog);
    f->SetEngUnits(true);
    auto* q = NewEdit(box, QString("ersQ%1").arg(n + 1), "Q", EqDesigner::EqQMin, EqDesigner::EqQMax,
                      eq_.Edits[n].Q, smReal);
    q->SetEngUnits(false);
    q->SetRealInc(0.1);
    q->SetMinMag(0.1);
    // The range is symmetric, for cut as well as boost. The box starts at 0.0, whereas frequency
    // and Q start from eq_.Edits[n].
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
    // The other handlers reach a section only through these arrays, so all six entries must be
    // filled before any of them runs for this n.
    GroupBoxes[n] = box;
    KindBoxes[n] = kind;
    ModeGroups[n] = modes;
    FreqEdits[n] = f;
    QEdits[n] = q;
    GainEdits[n] = db;

    // A section change leaves the target, limits and band alone, so the curve is refreshed without
    // PrepareEqData.
    connect(kind, &QComboBox::activated, this, [this, n](int i) {
        eq_.SetKind(n, i);
        RefreshEqCurve();
    });
    // The id is dropped and only the section number passed on. By the time idClicked is emitted
    // the group has already moved its mark, so the checked button is the new mode.
    connect(modes, &QButtonGroup::idClicked, this, [this, n](int) { SectionModeChanged(n); });
    // Like the Q and gain handlers below, this captures n by value, so each box keeps writing to
    // its own section after the function has returned.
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

} // namespace kel
