/*
 * Turns levels in dB relative to full scale into the sound level meter's texts and needle, and
 * block peaks into a lamp colour. A pass enters at UpdateSPLReadout, which lets
 * TSplReadout::Update fill a TSplTexts, then hands the texts to the labels and the needle's offset
 * to TSplMeter. The range, its switching count and the last reading live in the panel's State
 * between passes; the auto-range box and a click on the meter write into the same State. Block
 * keeps its own alarm hold and average there, apart from what Update changes.
 */
#include "mainwindow/SplReadout.h"
#include "mainwindow/UiText.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"
#include "io/DataMathText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <string>

namespace kel {

namespace {

QString Fixed(int Precision, int Digits, double X) {
    std::string s;
    FloatToStrFDot(FloatFormat::Fixed, Precision, Digits, s, X);
    return QString::fromStdString(s);
}

} // namespace

// The default of 1 counts as 2 here: a reading has two decimals, or three once a Shift+Alt click
// has set SPLDecimals to 3.
int TSplReadout::Decimals() const {
    return std::min(3, std::max(2, SPLDecimals));
}

// Takes the ten at or below the rounded level and moves up once Spl stands more than 6.1 above it,
// so 67 gives 70. The last test is the hysteresis: from 62 to 66 a range already at 70 stays, so
// 64 asks for 70 from there but for 60 from a range of 60. Without it a level near the switching
// point would flip the range back and forth.
int TSplReadout::RangeAskedFor(double Spl) const {
    const long long r = RoundToInt(Spl);
    long long t = std::llabs(r) / 10 * 10;
    if (r < 0) t = -t;
    if (Spl - static_cast<double>(t) > 6.1) t += 10;
    const double above = Spl - static_cast<double>(t);
    if (above >= 2.0 && above <= 6.0 && SPLRange == t + 10) t = SPLRange;
    return static_cast<int>(t);
}

QString SplPowerText(double Power) {
    // No reading yet (a minimum before its first reset, say): no number of -99906 dB.
    if (!(Power > 1e-20)) return QStringLiteral("-----");
    return Fixed(5, 1, PowerToDB(Power) + 94.0);
}

bool TSplReadout::Update(double LevelDB, const TSplLevels& L, TSplTexts& Out) {
    const double spl = LevelDB + 94.0;
    // Written as a negated "inside" test so that NaN is turned away too, before a member or a text
    // has changed.
    if (!(spl >= 0.0 && spl <= 170.0)) return false;
    if (AutoRange) {
        const int t = RangeAskedFor(spl);
        // A change has to be asked for on eleven passes running: ten bring the count to 10, the
        // eleventh finds it above 9 and switches. A pass that agrees with the present range starts
        // the count again, so a short peak leaves the scale alone.
        if (t == SPLRange)
            SPLRangeCount = 0;
        else if (SPLRangeCount > 9) {
            SPLRange = t;
            SPLRangeCount = 0;
        } else
            SPLRangeCount += 1;
    }
    Out.Range = QString::number(SPLRange) + " dB";
    Out.DBSPL = Fixed(6, Decimals(), spl);
    LastSPL = spl;
    // Taken after the range choice, so the needle and the range text belong together: 72.5 dB in
    // the range 70 puts the needle at +2.5.
    Out.NeedleRelativeDB = spl - SPLRange;
    // Dashes at both ends mean no reading and get no unit; a negative number also starts with "-"
    // but ends in a digit and keeps its unit.
    auto withUnit = [](const QString& t) { return t.startsWith('-') && t.endsWith('-') ? t : t + " dBSPL"; };
    Out.Max = withUnit(SplPowerText(L.Max));
    Out.Min = withUnit(SplPowerText(L.Min));
    Out.Peak = withUnit(SplPowerText(L.Peak));
    // The same limit as in SplPowerText, so Leq shows dashes wherever SEL does.
    const bool integral = L.Integral > 1e-20;
    Out.SEL = SplPowerText(L.Integral);
    Out.SELTime.clear();
    if (L.IntegrationShown) {
        const double elapsed = std::max(0.0, L.ElapsedSec);
        // No Leq before an integral exists or while the interval is too short to divide by.
        const bool leq = integral && L.ElapsedSec >= 0.1;
        // Leq is the SEL spread over the elapsed time, a subtraction in decibels: SEL 100 dB after
        // 10 s gives 100 - 10 = 90 dB.
        Out.SELTime = Fixed(8, 1, elapsed) + " sec" + ",   Leq = " +
                      (leq ? TrimmedText(1, PowerToDB(L.Integral) + 94.0 - PowerToDB(elapsed)) + " dB"
                           : QStringLiteral("-----"));
    }
    return true;
}

// A peak above OverloadLevel gives Red for that block and the next 39: the hold starts at 40 and
// drops by one per block without a new overload, which would set it back to 40.
AcqLampColor TSplReadout::Block(int PeakSample, int OverloadLevel) {
    if (PeakSample > OverloadLevel)
        AlarmHold = 40;
    else if (AlarmHold > 0)
        AlarmHold -= 1;
    // A running mean with two thirds of its weight on the past: from 0, one peak of 3000 gives
    // about 1000. It is kept up during the alarm as well, so the colour after Red rests on current
    // input.
    PeakAverage = (2.0 * PeakAverage + PeakSample) * 0.3333;
    if (AlarmHold > 0) return AcqLampColor::Red;
    if (PeakAverage < 500.0) return AcqLampColor::Blue;
    if (PeakAverage < OverloadLevel) return AcqLampColor::Green;
    // Reached with the hold run out but the average still at or above OverloadLevel; the lamp
    // keeps its colour.
    return AcqLampColor::Unchanged;
}

// Two curves joined where they meet, near -12.6 degrees: an exponential below, which flattens
// towards -29.5 so that silence rests at the left stop, and an arc tangent above. The cap on e
// takes effect from about D = 8 and holds the needle at about 33.6 degrees.
double NeedleAngleDeg(double D) {
    const double e = std::min(7.0, 0.87 * D);
    if (e < -2.3236) return 31.0 * std::exp(0.26 * e) - 29.5;
    return 55.0 * std::atan(0.1 * e);
}

// --- the meter picture ----------------------------------------------------------------------------------

TSplMeter::TSplMeter(QWidget* parent) : QWidget(parent) {
    setObjectName("imgMeter");
    setMinimumSize(160, 80);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The meter paints every pixel of itself: its needle moves with every pass, and the page behind it
    // need not be repainted each time.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSplMeter::SetNeedle(double RelativeDB) {
    // Most passes move the needle by less than a pixel: the picture stays as it is.
    const bool moved = NeedleTip(RelativeDB) != NeedleTip(relDB_);
    // Stored even when nothing is repainted. The rounded tip is then still the one on screen, so a
    // slow drift is drawn as soon as it crosses a pixel.
    relDB_ = RelativeDB;
    if (moved) update();
}

// The needle turns about a point one widget height below the bottom edge. With a height of 110
// that is y = 220 and the length is 176, so at 0 dB the tip stands at y = 44.
QPointF TSplMeter::NeedleTip(double RelativeDB) const {
    const double a = NeedleAngleDeg(RelativeDB) * RadPerDeg;
    const double len = NeedleLength();
    return {NeedleX() - 2 + RoundHalfEven(len * std::sin(a)), NeedleY() - RoundHalfEven(len * std::cos(a))};
}

void TSplMeter::PaintScale(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), QColor(0xF4, 0xEE, 0xDC));
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Ticks at the needle's positions for whole decibels relative to the range.
    const double cx = NeedleX() - 2, cy = NeedleY() - height() / 2;
    const double len = NeedleLength();
    for (int d : kScaleMarks) {
        const double a = NeedleAngleDeg(d) * RadPerDeg;
        const QPointF tip(NeedleX() - 2 + len * std::sin(a), NeedleY() - len * std::cos(a));
        const QPointF dir = (tip - QPointF(cx, cy)) / std::hypot(tip.x() - cx, tip.y() - cy);
        p.setPen(QPen(d > 0 ? Qt::red : Qt::black, 2));
        p.drawLine(tip, tip - dir * 8.0);
        p.setPen(Qt::black);
        const QString t = d > 0 ? QStringLiteral("+%1").arg(d) : QString::number(d);
        p.drawText(ScaleLabelRect(d),
                   d == kScaleMarks[0] ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter, t);
    }
}

QRectF TSplMeter::ScaleLabelRect(int d) const {
    const double a = NeedleAngleDeg(d) * RadPerDeg;
    const double len = NeedleLength();
    const QPointF tip(NeedleX() - 2 + len * std::sin(a), NeedleY() - len * std::cos(a));
    // The scale crowds its low end ("-10" and "-5" lie close together): the lowest number stands left
    // of its tick, the others above theirs.
    if (d == kScaleMarks[0]) return {tip.x() - 33, tip.y() - 12, 30, 14};
    return {tip.x() - 15, tip.y() - 18, 30, 14};
}

void TSplMeter::paintEvent(QPaintEvent*) {
    // A pixmap of no size could not be painted on.
    if (size().isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    if (scale_.isNull() || scale_.deviceIndependentSize() != QSizeF(size()) ||
        scale_.devicePixelRatio() != dpr) {
        // Made in device pixels and then told its ratio, so the scale stays sharp on scaled
        // screens while PaintScale works in widget coordinates.
        scale_ = QPixmap(size() * dpr);
        scale_.setDevicePixelRatio(dpr);
        QPainter sp(&scale_);
        // A painter on a pixmap does not take over the widget's font by itself.
        sp.setFont(font());
        PaintScale(sp);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, scale_);
    // The needle (red, 2 pixels).
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0xFF, 0, 0), 2));
    p.drawLine(QPointF(NeedleX() - 2, NeedleY() - height() / 2), NeedleTip(relDB_));
}

void TSplMeter::changeEvent(QEvent* e) {
    // A new font draws the scale's numbers anew.
    if (e->type() == QEvent::FontChange) scale_ = QPixmap();
    QWidget::changeEvent(e);
}

// Passes the modifiers on; the panel decides from them how many decimals are shown.
void TSplMeter::mousePressEvent(QMouseEvent* e) {
    emit Clicked(e->modifiers());
}

// --- the panel ------------------------------------------------------------------------------------------

TSplMeterPanel::TSplMeterPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("SplMeterPanel");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    imgMeter = new TSplMeter(this);
    col->addWidget(imgMeter);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    auto readout = [this](const char* name, const QString& text) {
        auto* l = new TReadoutLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    stDBSPL = readout("stDBSPL", "--.--");
    QFont f = stDBSPL->font();
    f.setPointSize(20);
    f.setBold(true);
    stDBSPL->setFont(f);
    Label5 = readout("Label5", "dBSPL");
    lbWeighting = readout("lbWeighting", "");
    lbSPLRange = readout("lbSPLRange", "60 dB");
    cbAutoSPLRange = new QCheckBox("auto range", this);
    cbAutoSPLRange->setObjectName("cbAutoSPLRange");
    cbAutoSPLRange->setChecked(true);
    lbMaxSPL = readout("lbMaxSPL", "");
    lbMinSPL = readout("lbMinSPL", "");
    lbPeakSPL = readout("lbPeakSPL", "");
    lbSEL = readout("lbSEL", "-----");
    lbSELTime = readout("lbSELTime", "");
    // Rows without gaps and the readouts in pairs: the page's column holds all its controls at the
    // window's start size.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    grid->addWidget(stDBSPL, 0, 0, 1, 4);
    grid->addWidget(Label5, 1, 0, 1, 2);
    lbMeterBand = label("lbMeterBand", "");
    lbMeterBand->setVisible(false);
    auto* weighting = new QVBoxLayout;
    weighting->setSpacing(0);
    weighting->addWidget(lbWeighting);
    weighting->addWidget(lbMeterBand);
    grid->addLayout(weighting, 1, 2, 1, 2);
    grid->addWidget(lbSPLRange, 2, 0, 1, 2);
    grid->addWidget(cbAutoSPLRange, 2, 2, 1, 2);
    grid->addWidget(label("lbMaxCaption", "max"), 3, 0);
    grid->addWidget(lbMaxSPL, 3, 1);
    grid->addWidget(label("lbMinCaption", "min"), 3, 2);
    grid->addWidget(lbMinSPL, 3, 3);
    grid->addWidget(label("lbPeakCaption", "peak"), 4, 0);
    grid->addWidget(lbPeakSPL, 4, 1);
    Label8 = label("Label8", "SEL");
    grid->addWidget(Label8, 4, 2);
    grid->addWidget(lbSEL, 4, 3);
    grid->addWidget(lbSELTime, 5, 0, 1, 4);
    col->addLayout(grid);
    // Gets no place in the grid or the column here, and stays hidden at first.
    pnBigSPL = label("pnBigSPL", "");
    QFont big = pnBigSPL->font();
    big.setPointSize(72);
    big.setBold(true);
    pnBigSPL->setFont(big);
    pnBigSPL->setAlignment(Qt::AlignCenter);
    pnBigSPL->setVisible(false);
    connect(cbAutoSPLRange, &QCheckBox::toggled, this, [this](bool on) { State.AutoRange = on; });
    // Whatever the modifiers, a click asks for the restart; the flag is only raised here. A click
    // without both Shift and Alt also takes the third decimal away again.
    connect(imgMeter, &TSplMeter::Clicked, this, [this](Qt::KeyboardModifiers m) {
        MeterResetRequested = true;
        State.SPLDecimals = (m & Qt::ShiftModifier) && (m & Qt::AltModifier) ? 3 : 1;
    });
}

void TSplMeterPanel::ShowBandEdge(double EdgeHz) {
    const bool shown = EdgeHz > 0.0;
    const QString text = shown ? QStringLiteral("(band to %1 kHz)").arg(EdgeHz / 1000.0) : QString();
    // isVisibleTo tells whether the note would show if the panel did. isVisible would be false on
    // a hidden page and defeat this test for an unchanged note.
    if (lbMeterBand->text() == text && lbMeterBand->isVisibleTo(this) == shown) return;
    lbMeterBand->setText(text);
    lbMeterBand->setToolTip(shown ? QStringLiteral("The level is measured through a low-pass that is 3 dB "
                                                   "down at %1 kHz: a tone above it reads lower here than "
                                                   "in the spectrum (choose \"Tones\" there).")
                                        .arg(EdgeHz / 1000.0)
                                  : QString());
    lbMeterBand->setVisible(shown);
}

// A paused pass returns before State.Update, so the range count and LastSPL stand still as well.
// The unit is set before the level is judged and follows even when the reading is out of range and
// the other labels keep their old text.
void TSplMeterPanel::UpdateSPLReadout(double LevelDB, const TSplLevels& L, bool Paused,
                                      const QString& UnitText, int WeightingIndex) {
    if (Paused) return;
    Label5->setText(UnitText);
    TSplTexts t;
    if (!State.Update(LevelDB, L, t)) return;
    lbSPLRange->setText(t.Range);
    stDBSPL->setText(t.DBSPL);
    if (BigSPLOn) pnBigSPL->setText(t.DBSPL + " dB");
    static const char* const weights[] = {"", "(A weighted)", "(B weighted)", "(C weighted)"};
    // An index outside the table leaves the weighting blank.
    lbWeighting->setText(WeightingIndex >= 0 && WeightingIndex < 4 ? weights[WeightingIndex] : "");
    imgMeter->SetNeedle(t.NeedleRelativeDB);
    lbMaxSPL->setText(t.Max);
    lbMinSPL->setText(t.Min);
    lbPeakSPL->setText(t.Peak);
    lbSEL->setText(t.SEL);
    if (!t.SELTime.isEmpty()) lbSELTime->setText(t.SELTime);
    // Last, so that the callback finds the labels already showing this reading.
    if (OnReading) OnReading(State.LastSPL);
}

} // namespace kel
