#pragma once
// The data of the polar response view: the overlay curves that carry measurement angles, resampled onto
// a logarithmic frequency grid, ordered by angle, normalised to the loudest point and interpolated
// across angle, plus the window's layout arithmetic, its grid sizes, the level-to-colour rule with its
// contour lines, the axis label generators and the stepper rules of its buttons. No Qt: the window and
// the painters (PolarRender, PolarForm) build on it.

#include "dsp/DataArray.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kel {

class AddedCurveStore;

// What the polar view reads of the overlay curves: slots in order, each used or not, with its
// magnitude series (Hz, dB) and its measurement angle in degrees.
class PolarCurveSource {
public:
    virtual ~PolarCurveSource() = default;
    virtual int SlotCount() const = 0;
    virtual bool Used(int Slot) const = 0;
    virtual const DataArray& Freqs(int Slot) const = 0;
    virtual const DataArray& Levels(int Slot) const = 0;
    virtual double Angle(int Slot) const = 0;
};

// The frequency-response overlays of the store (their drawn magnitude series and AddedOrder).
class AddedCurveSource final : public PolarCurveSource {
public:
    explicit AddedCurveSource(const AddedCurveStore& Store) : store_(Store) {}
    int SlotCount() const override;
    bool Used(int Slot) const override;
    const DataArray& Freqs(int Slot) const override;
    const DataArray& Levels(int Slot) const override;
    double Angle(int Slot) const override;

private:
    const AddedCurveStore& store_;
};

// A level without data.
inline constexpr double PolarNoData = -1e12;
// At most this many slots take part (the 41st overlay slot never does).
inline constexpr int PolarMaxCurves = 40;
// The smallest window edge.
inline constexpr int PolarMinWindowSize = 420;

// The view's settings (start values as at program start; MaxFreq is the shared MaxFreqB).
struct PolarSettings {
    bool Perspective = false; // PolarTypeFlag
    int AngleSpan = 180;      // degrees, rectangular map
    int DBRange = 25;
    double StartFreq = 500.0;
    double MaxFreq = 40000.0;
    double Rotation = -30.0; // degrees, perspective
    double Tilt = -7.5;
    double Density = 1.0; // 0.5 Low, 1 Mid, 2 High
    bool Contours = false;
};

// ---- layout and grids -------------------------------------------------------------------------------
// The frame's geometry for a paint box of PW x PH pixels: plot rectangle X0..X1 x Y0..Y1, the plot
// bitmap W x H drawn at (X0 + 1, Y0 + 1), the perspective disc radius D and cylinder height C.
struct PolarLayout {
    int PW = 0, PH = 0;
    int X0 = 41, X1 = 0, W = 0;
    int Y0 = 0, Y1 = 0, H = 0;
    int D = 0, C = 0;
    // The x the title and the caption are centred on.
    int CaptionX() const { return X0 + (W + 12 + 2) / 2; }
};
PolarLayout ComputePolarLayout(int PW, int PH);

// Frequencies and angles of the picture's grid.
struct PolarGridSize {
    int Nf = 0, Na = 0;
};
PolarGridSize RectangularGridSize(const PolarLayout& L);
PolarGridSize PerspectiveGridSize(const PolarLayout& L, double Density);
// -S/2 + k * S / Na, k = 0..Na-1.
DataArray RectangularAngleGrid(int Na, int Span);
// -180 + k * 360 / Na, k = 0..Na-1.
DataArray PerspectiveAngleGrid(int Na);

// ---- steppers -----------------------------------------------------------------------------------
// Span 90 -> 120 -> 150 -> 180 -> 240 -> 360 (Up) and back; the ends stay.
int StepAngleSpan(int Span, bool Up);
// Range 5 -> 10 -> 15 -> 25 -> 30 (Up) and back; the ends stay.
int StepDBRange(int Range, bool Up);
// The next nice start (stop) frequency, or nothing when it leaves 4 < start < stop (start < stop < 41000).
std::optional<double> StepStartFreq(double Start, double Stop, bool Up);
std::optional<double> StepStopFreq(double Start, double Stop, bool Up);
// The rotation moved by By degrees, kept in (-180, 180].
double RotatePolar(double Rotation, double By);

// ---- levels to colours ----------------------------------------------------------------------------
// Four contour levels -k R / 5 (k = 1..4), each a band of half-width R / 200.
struct PolarContours {
    bool On = false;
    double L[4]{};
    double h = 0.0;
};
PolarContours MakePolarContours(bool On, int Range);
bool IsOnContour(const PolarContours& C, double v);

enum class PolarCell { NoData, Contour, BelowRange, Colour };
// What a level of the map shows: no data below -100 dB, a contour line, below the range, else a colour
// of the scale (ColorTableAt(v / R + 1), written to Colour; 0xFFRRGGBB).
PolarCell ClassifyPolarLevel(double v, int Range, const PolarContours& C, std::uint32_t& Colour);

// ---- labels ---------------------------------------------------------------------------------------
struct PolarTick {
    double Value = 0.0;
    int Pos = 0;          // pixel (x or y)
    bool Labelled = true; // frequency ticks: 1-2-5 values only
    std::string Text;
};
// Angle axis of the rectangular map: every S / 12 degrees from -S/2 at the top ("-90°").
std::vector<PolarTick> PolarAngleTicks(const PolarLayout& L, int Span);
// dB scale beside the colour bar: 0, -R/5, ... -R.
std::vector<PolarTick> PolarDBTicks(const PolarLayout& L, int Range);
// Frequency ticks below the rectangular map (x positions).
std::vector<PolarTick> PolarFreqTicks(const PolarLayout& L, double Start, double Stop);
// Frequency ticks on the perspective view's height (y positions), from the base level Yb upward while
// y stays at least HalfText below the top level Yt.
std::vector<PolarTick> PolarCylinderTicks(double Start, double Stop, double PixelsPerDecade, int Yb, int Yt,
                                          int HalfText);
// "Rotation: -30°" style text: one decimal, trimmed.
std::string PolarDegreesText(double Degrees);

// ---- the computation ------------------------------------------------------------------------------
enum class PolarStatus {
    Ok,
    TooFewCurves,    // fewer than 3 curves to gather
    AngleOutOfRange, // rectangular map: an angle outside -180..180
    TooFewAngles,    // fewer than 3 different angles: the user is told how to assign them
    NoDataInBand,    // no curve has a point between the start and the stop frequency
};

class PolarModel {
public:
    // Gathers, orders, normalises and pads the curves on an Nf-point grid from Start to Stop. With
    // CheckAngleRange (the rectangular map) an angle outside -180..180 stops the computation.
    PolarStatus Compute(const PolarCurveSource& Source, double Start, double Stop, int Nf,
                        bool CheckAngleRange);

    const DataArray& FreqGrid() const { return freqs_; }
    // The padded angles (two more at each end) and the measured ones.
    const DataArray& PaddedAngles() const { return angles_; }
    int CurveCount() const { return static_cast<int>(slots_.size()); }
    const std::vector<int>& Slots() const { return slots_; } // in angle order
    double FirstAngle() const { return first_; }
    double LastAngle() const { return last_; }
    bool MirroredPos() const { return first_ >= 0.0; }
    bool MirroredNeg() const { return last_ <= 0.0; }
    bool Mirrored() const { return MirroredPos() || MirroredNeg(); }
    // The normalised level of padded curve i at grid frequency f.
    double PaddedLevel(int i, int f) const;

    // One row of the level map: the Nf levels at angle A, interpolated across the padded curves. At a
    // frequency where a curve has no data (it covers a narrower band) the others are interpolated as if
    // it were not there, and rows within half a degree of its angle show no data.
    void Row(double A, DataArray& Out) const;

private:
    void BlankHoles(double A, DataArray& Out) const;

    DataArray freqs_, angles_;
    std::vector<int> slots_;
    double first_ = 0.0, last_ = 0.0;
    int nf_ = 0;
    // Padded levels curve by curve, and the spline's end slopes interval by interval (both Nf wide).
    std::vector<double> levels_, s0_, s1_;
    // Per measured curve (in angle order, Nf wide): 1 where the curve has no data of its own.
    std::vector<std::uint8_t> holes_;
    bool anyHole_ = false;
};

} // namespace kel
