#pragma once
// The sound level meter of the "SPL/Spectrum" page: the readout in dB SPL with its automatically
// chosen range, maximum, minimum, peak, the integrated level with its elapsed time and Leq, the
// analogue needle, and (on every page) the input-overdrive alarm and the acquisition lamp.
//
// The logic (TSplReadout) is plain state and text; TSplMeterPanel shows it. Window thread only.

#include "widgets/ReadoutLabel.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

#include <cstdint>

class QCheckBox;
class QLabel;

namespace kel {

// Levels of the capture processing, powers relative to full scale.
struct TSplLevels {
    double LevelAverage = 0.0;
    double Max = 0.0;
    double Min = 0.0;
    double Peak = 0.0;
    double Integral = 0.0;
    // Seconds since the integration began; negative: never begun.
    double ElapsedSec = -1.0;
    bool IntegrationShown = true; // the integration choice is on its first item ("begin")
};

// What one readout shows.
struct TSplTexts {
    QString Range; // lbSPLRange
    QString DBSPL; // stDBSPL (and the large readout followed by " dB")
    QString Max, Min, Peak;
    QString SEL;     // lbSEL
    QString SELTime; // lbSELTime (empty: left as it was)
    double NeedleRelativeDB = 0.0;
};

enum class AcqLampColor { Unchanged, Red, Blue, Green };

struct TSplReadout {
    int SPLRange = 60;
    int SPLRangeCount = 0;
    int SPLDecimals = 1;
    double LastSPL = 0.0;
    int AlarmHold = 0;
    double PeakAverage = 0.0;
    bool OverdriveWarningOff = false;
    bool AutoRange = true; // cbAutoSPLRange

    // SPL = Level + 94. False (nothing shown, nothing changed) outside 0..170 dB SPL.
    bool Update(double LevelDB, const TSplLevels& L, TSplTexts& Out);
    // The range the automatic choice asks for at Spl (with the hysteresis towards the higher range).
    int RangeAskedFor(double Spl) const;
    // One processed block: the overdrive alarm's hold and the lamp colour.
    AcqLampColor Block(int PeakSample, int OverloadLevel);
    bool AlarmVisible() const { return AlarmHold > 0 && !OverdriveWarningOff; }
    int Decimals() const;
};

// Needle angle in degrees for a level D dB above the range (0 points straight up; capped at 7 dB).
double NeedleAngleDeg(double D);

// The level of a power in dB SPL, precision 5 with 1 decimal; "-----" for 1e-20 or less.
QString SplPowerText(double Power);

// The meter picture with its needle.
class TSplMeter : public QWidget {
    Q_OBJECT
public:
    explicit TSplMeter(QWidget* parent = nullptr);
    void SetNeedle(double RelativeDB);
    double Needle() const { return relDB_; }
    // Needle geometry from the picture's size.
    int NeedleX() const { return width() / 2 + 2; }
    int NeedleY() const { return 2 * height(); }
    double NeedleLength() const { return NeedleY() - height() / 2.5; }
    QSize sizeHint() const override { return {220, 110}; }
    // The scale's marks (dB relative to the range) and where each one's number is written.
    static constexpr int kScaleMarks[] = {-10, -5, 0, 3, 6};
    QRectF ScaleLabelRect(int d) const;

signals:
    void Clicked(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Where the needle ends for a level D dB above the range, in whole pixels.
    QPointF NeedleTip(double RelativeDB) const;
    void PaintScale(QPainter& p) const;

    double relDB_ = -40.0;
    // The scale does not move: drawn once per size, so a pass repaints only the needle over it.
    QPixmap scale_;
};

// The meter with its labels, as one block of the page.
class TSplMeterPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSplMeterPanel(QWidget* parent = nullptr);

    TSplReadout State;
    TSplMeter* imgMeter = nullptr;
    // The readouts change with every pass; they repaint only themselves.
    TReadoutLabel *stDBSPL = nullptr, *Label5 = nullptr, *lbSPLRange = nullptr, *lbMaxSPL = nullptr,
                  *lbMinSPL = nullptr, *lbPeakSPL = nullptr, *lbSEL = nullptr, *lbSELTime = nullptr,
                  *lbWeighting = nullptr;
    QCheckBox* cbAutoSPLRange = nullptr;
    QLabel* Label8 = nullptr; // "SEL", the caption of lbSEL
    // Under the weighting: where the level path's band ends when a filter ends it before the rate does
    // (hidden otherwise), so that a tone above the edge reading lower here than in the spectrum is
    // explained where the figure stands.
    QLabel* lbMeterBand = nullptr;
    // The large readout (shown by "Show Large SPL").
    QLabel* pnBigSPL = nullptr;
    bool BigSPLOn = false;

    // The readout for one level (dB re full scale); nothing while paused or out of range.
    void UpdateSPLReadout(double LevelDB, const TSplLevels& L, bool Paused, const QString& UnitText,
                          int WeightingIndex);
    // The band note for the level path's upper edge in Hz (0: no note).
    void ShowBandEdge(double EdgeHz);
    // A plain click restarts the level average (the capture processing applies it).
    bool MeterResetRequested = false;
    // Runs with every reading shown (dB SPL), for a window that evaluates the readout.
    std::function<void(double)> OnReading;
};

} // namespace kel
