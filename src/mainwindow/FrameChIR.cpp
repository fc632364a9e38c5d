/*
 * Lays out the impulse-response chart with a column of controls at its right and passes mouse
 * events of the chart on to two handlers set from outside. The constructor creates the widgets and
 * their starting choices; apart from the chart's event filter it connects no signals, so reactions
 * to the controls have to be attached by whoever holds the frame. Grouping and parentage of the
 * radio buttons decide which of them exclude each other.
 */
#include "mainwindow/FrameChIR.h"

#include "dsp/Colors.h"
#include "mainwindow/PageParts.h"
#include "widgets/ChartSeries.h"
#include "widgets/KChartView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kel {

namespace {

QToolButton* EdgeButton(QWidget* parent, const char* name, Qt::ArrowType arrow, const char* tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setToolTip(tip);
    // Held, the button repeats through the window's own repeat of its chart buttons, not Qt's as well.
    return b;
}

// Hands back the same pointer with its own type, so a widget can be created, named and stored in
// its member in one statement.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(name);
    return w;
}

} // namespace

TChIRframe::TChIRframe(QWidget* parent) : QWidget(parent) {
    setObjectName("ChIRframe1");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    chIR = new KChartView(this);
    chIR->setObjectName("chIR");
    chIR->SetTitle("Impulse Response");
    chIR->SetLegendVisible(false);
    // With automatic scaling off, both axes keep the ranges set here, -1 to 10 ms and -1 to 1,
    // until other code changes them.
    chIR->BottomAxis().SetAutomatic(false);
    chIR->LeftAxis().SetAutomatic(false);
    chIR->BottomAxis().SetMinMax(-1, 10);
    chIR->LeftAxis().SetMinMax(-1, 1);
    chIR->BottomAxis().SetTitle("Time [msec]");
    chIR->setMinimumSize(200, 120);
    // Lets eventFilter below see the chart's events before the chart handles them; without it
    // neither mouse handler would be called.
    chIR->installEventFilter(this);
    row->addWidget(chIR, 1);

    auto* col = new QVBoxLayout;
    row->addLayout(col);
    auto* edges = new QGridLayout;
    sbEarlyIRLt = EdgeButton(this, "sbEarlyIRLt", Qt::LeftArrow, "early edge earlier");
    sbEarlyIRRt = EdgeButton(this, "sbEarlyIRRt", Qt::RightArrow, "early edge later");
    sbLateIRLeft = EdgeButton(this, "sbLateIRLeft", Qt::LeftArrow, "late edge earlier");
    sbLateIRRt = EdgeButton(this, "sbLateIRRt", Qt::RightArrow, "late edge later");
    edges->addWidget(sbEarlyIRLt, 0, 0);
    edges->addWidget(sbEarlyIRRt, 0, 1);
    edges->addWidget(sbLateIRLeft, 0, 2);
    edges->addWidget(sbLateIRRt, 0, 3);
    col->addLayout(edges);

    rbAll = Named(new QRadioButton("all", this), "rbAll");
    rbWindowed = Named(new QRadioButton("range", this), "rbWindowed");
    rbWindowed->setChecked(true);
    rbBlended = Named(new QRadioButton("blended", this), "rbBlended");
    cbAutWE = Named(new QCheckBox("aut", this), "cbAutWE");
    // Qt makes ungrouped radio buttons of one parent exclude each other. These three must join
    // their group before rbLinear is checked further down, or that check would clear the "range"
    // choice made above.
    auto* part = new QButtonGroup(this);
    for (QRadioButton* b : {rbAll, rbWindowed, rbBlended}) {
        part->addButton(b);
        col->addWidget(b);
    }
    cbAutWE->setToolTip("find the window end automatically (before the first reflection)");
    // The window-length box sits beside the automatic-window box, so neither caption is cut off.
    edWinEdge = Named(new QLineEdit(this), "edWinEdge");
    edWinEdge->setReadOnly(true);
    edWinEdge->setMaximumWidth(90);
    edWinEdge->setToolTip("window length; Ctrl-click: automatic window settings");
    auto* winRow = new QHBoxLayout;
    winRow->addWidget(edWinEdge);
    winRow->addWidget(cbAutWE);
    col->addLayout(winRow);

    rbLinear = Named(new QRadioButton("lin", this), "rbLinear");
    rbLog = Named(new QRadioButton("log", this), "rbLog");
    rbLinear->setChecked(true);
    // A group of its own keeps lin/log independent of the all/range/blended choice, although the
    // five buttons share this frame as parent.
    auto* scale = new QButtonGroup(this);
    auto* scaleRow = new QHBoxLayout;
    for (QRadioButton* b : {rbLinear, rbLog}) {
        scale->addButton(b);
        scaleRow->addWidget(b);
    }
    col->addLayout(scaleRow);
    rbFullWindow = Named(new QCheckBox("use long window (250msec)", this), "rbFullWindow");
    col->addWidget(rbFullWindow);

    // The polarity buttons get a separate parent, which makes them exclusive among themselves
    // without a button group and lets the three be shown or hidden as one.
    pSynchPol = Named(new QWidget(this), "pSynchPol");
    auto* pol = new QHBoxLayout(pSynchPol);
    pol->setContentsMargins(0, 0, 0, 0);
    rbPosNeg = Named(new QRadioButton("+/-", pSynchPol), "rbPosNeg");
    rbPos = Named(new QRadioButton("+", pSynchPol), "rbPos");
    rbNeg = Named(new QRadioButton("-", pSynchPol), "rbNeg");
    rbPosNeg->setChecked(true);
    for (QRadioButton* b : {rbPosNeg, rbPos, rbNeg}) pol->addWidget(b);
    col->addWidget(pSynchPol);

    cbAutIR = Named(new QCheckBox("auto", this), "cbAutIR");
    stAutoIRwin = Named(new QLabel("auto IR windowing", this), "stAutoIRwin");
    col->addWidget(cbAutIR);
    col->addWidget(stAutoIRwin);
    col->addStretch();
    // The automatic-window box (not with "all") and its note come and go with the choices above them;
    // the column keeps their room, so that nothing moves under the pointer.
    KeepRoomWhenHidden({cbAutWE, stAutoIRwin});
}

void TChIRframe::EnableEdgeButtons(bool enabled) {
    for (QToolButton* b : {sbEarlyIRLt, sbEarlyIRRt, sbLateIRLeft, sbLateIRRt}) b->setEnabled(enabled);
}

// The handlers are optional and run before the chart's own handling. The event is not consumed:
// the base class returns false, so the chart still receives the press or move. The event type is
// tested first because the cast to QMouseEvent depends on it.
bool TChIRframe::eventFilter(QObject* watched, QEvent* e) {
    if (watched == chIR) {
        if (e->type() == QEvent::MouseButtonPress && ChartMouseDown)
            ChartMouseDown(static_cast<QMouseEvent*>(e));
        if (e->type() == QEvent::MouseMove && ChartMouseMove) ChartMouseMove(static_cast<QMouseEvent*>(e));
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kel
