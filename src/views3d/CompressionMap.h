#pragma once
// The level-compression map: a compression set (one frequency response per drive level, the levels
// rising in equal dB steps) shown as the shortfall against a linear speaker, in colour over frequency
// (across, logarithmic) and output level in dB SPL or drive in volts or watts (up). This part holds the
// arithmetic: the settings and their stepper rules, the frame's axes, ticks and labels, the compression
// of one frequency column, and the painting of the columns into 32-bit scan lines. No Qt; the polar
// window draws the frame text (CompressionRender) and shows the bitmap.

#include "dsp/BiQuads.h"
#include "dsp/DataArray.h"
#include "views3d/PolarModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

// The map's settings (start values as at program start; nothing of it is stored).
struct CompressionSettings {
    double StartFreq = 100.0;
    double StopFreq = 20000.0;
    double SPLMin = 50.0, SPLMax = 130.0, SPLStep = 5.0;
    double DriveMin = 0.0, DriveMax = 30.0, DriveStep = 5.0;
    double ColourRange = 1.0;  // dB of compression at the red end
    double ContourStep = -1.0; // 1, 0.5 or -1 (off)
    std::string Title = "Power Compression Test";
    bool PlotVsDrive = true; // vertical axis: drive instead of dB SPL
    int LoadOhms = 8;        // 0: volts rms; 4 or 8: watts into that load
    double PowerRef = -1.0;  // drive reference of the set; <= 0: none
    bool FullBand = false;   // the test signal was not band limited
    double BandLow = 0.0, BandHigh = 0.0;
    double SetRate = 48000.0;   // the sample rate the set was measured at
    bool ForceMonotonic = true; // compression never falls as the drive rises
};

// Plotting against drive needs a drive reference: without one the map is against dB SPL. Settled before
// anything of a picture is drawn, so frame and map always agree.
void ResolveCompressionAxis(CompressionSettings& S);
bool CompressionAgainstDrive(const CompressionSettings& S);

// The no-data grey of the rows above the loudest measured level (0xFFRRGGBB).
inline constexpr std::uint32_t CompressionNoDataColour = 0xFFA5969Eu; // 165, 150, 158

// ---- the frame ----------------------------------------------------------------------------------
struct CompressionTick {
    double Value = 0.0;
    int Pos = 0; // pixel (x or y) in the paint box
    bool Labelled = true;
    std::string Text;
};

// Everything the frame lays out and the map reads: the axes (one value per plot column and row), the
// grid columns and rows, the ticks with their texts, the captions.
struct CompressionFrame {
    PolarLayout L;
    DataArray FreqAxis;  // W frequencies, StartFreq .. StopFreq
    DataArray LevelAxis; // H values from the bottom row up
    // Per plot column: 0 no grid, 1 dashed grid, 2 solid grid (a power of ten).
    std::vector<std::uint8_t> GridColumn;
    // Per plot row from the bottom: a tick row of the vertical axis.
    std::vector<std::uint8_t> GridRow;
    std::vector<CompressionTick> FreqTicks, LevelTicks, ScaleTicks;
    std::string MenuCaption; // "Plot vs(dBSPL)", "Plot vs:(Vrms)", ...
    std::string AxisCaption; // "[dBSPL]", "[Vrms]", "[Watts @ 8ohms]"
};

// The frame for a paint box of PW x PH pixels. Stores the label step it chose in S (SPLStep or
// DriveStep). The axis mode must be resolved first.
CompressionFrame MakeCompressionFrame(int PW, int PH, CompressionSettings& S);

// "Plot vs(dBSPL)" / "Plot vs:(Vrms)" / "Plot vs:(W4ohm)" / "Plot vs:(W8ohm)".
std::string CompressionMenuCaption(const CompressionSettings& S);
// Vertical axis labels: the count and step of the dB SPL axis for a range, and the count of the
// drive axis for its maximum.
void CompressionSPLDivisions(double Min, double Max, int& Count, double& Step);
int CompressionDriveDivisions(double DriveMax);
// Divisions of the colour-bar scale for a colour range.
int CompressionScaleDivisions(double Range);

// ---- steppers (each returns whether it changed something) ------------------------------------------
// sbAngleCollapse / sbAngleExpand: the vertical zoom of the current axis.
bool StepCompressionZoom(CompressionSettings& S, bool Collapse);
// sbDBCollapse / sbDBExpand: the colour range.
bool StepCompressionColourRange(CompressionSettings& S, bool Expand);
// The start and stop frequency buttons.
bool StepCompressionStart(CompressionSettings& S, bool Up);
bool StepCompressionStop(CompressionSettings& S, bool Up);
// sbSPLup / sbSPLdn: the dB SPL window moves by its step (up lowers both limits); nothing against drive.
bool StepCompressionSPL(CompressionSettings& S, bool Up);

// ---- one column ---------------------------------------------------------------------------------
// The compression of n rising levels L (dB) with drive step Delta: c_k = k Delta + r - L_k, at least 0,
// against the weighted median r of L_k - k Delta (weights n + 3k, the last a quarter and the one
// before half); with Monotonic, from the top down no step has more than the one above it. n >= 2.
void CompressionOfColumn(const double* L, int n, double Delta, bool Monotonic, DataArray& C);

// The column's points for the resampling: positions (dB SPL or drive) and compression, n + 2 each
// (a first point at 0 and one a step above the top), and the top of the data on the same scale.
struct CompressionColumnPoints {
    DataArray Pos, C;
    double Top = -1.0;
};
// Band is the band-limit correction S at this column's frequency (1 for a full-band set).
void CompressionColumnOf(const double* L, int n, double Delta, const CompressionSettings& S, double Band,
                         CompressionColumnPoints& Out);
// The power gain of the test signal's band limiting at f (the shelves of a band-limited set; 1 for a
// full-band one).
class CompressionBandShelf {
public:
    explicit CompressionBandShelf(const CompressionSettings& S);
    double At(double f) const;

private:
    std::vector<TBiquadExt> shelves_;
};

// ---- the map ------------------------------------------------------------------------------------
enum class CompressionStatus {
    Ok,
    TooFewLevels, // the set has fewer than three levels: frame only
    BadSet,       // members off the axis, or levels that do not rise: frame only
    MathError,    // a resampling failed: the last picture stays
    NoPlot,       // the plot area is too small
};
// "Three levels (files) are needed for a compression map." and the like; empty for Ok.
std::string CompressionStatusText(CompressionStatus Status);

// Paints one plot column (bitmap column x, W x H scan lines of Stride pixels) from the compression
// values per row (from the bottom), the top data row and the frame's grid.
void PaintCompressionBitmap(std::uint32_t* Pixels, int Stride, const CompressionFrame& F, int Column,
                            int TopRow, const DataArray& Values, const CompressionSettings& S);

// Computes the whole map of Set (the compression-set layout: [0] the axis, [1] the levels with the
// reference first, then magnitude and phase of each level) into the W x H pixels.
CompressionStatus ComputeCompressionPixels(const TDAArray& Set, const CompressionSettings& S,
                                           const CompressionFrame& F, std::uint32_t* Pixels, int Stride);

} // namespace kel
