#pragma once
// The live views: after each analysis pass the charts, titles and readouts of the page that belongs
// to the measurement mode are redrawn from the pass's results. A pass that ran in another mode than
// the one shown now is dropped without touching anything. Each page draws its own result (the drawing
// lives in the page's file, see PageInfo::Draw); TLiveViews holds what the drawing keeps from one
// pass to the next and the steps around it.
//
// TLiveViews works on three small records, so that it runs the same on the main window and in a test
// with charts offscreen: the pass's results (TLivePassResults: views of the arrays of a published
// result that the caller holds, see ViewOfResult), the charts and labels to draw on (TLiveViewTargets:
// filled by the pages; a null member is skipped) and the state of the page controls (TLiveViewOptions).
// Window thread only.

#include "dsp/DataArray.h"
#include "mainwindow/AutoScale.h"
#include "mainwindow/ColumnDecimator.h"

#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <span>
#include <vector>

class QLabel;
class QTimer;

namespace kel {

class ChartSeries;
class KChartView;

using Values = std::span<const double>;

// What one pass left for the views.
struct TLivePassResults {
    int WorkerMeasMode = -1;
    double SampleRate = 48000.0;
    int RateFactor = 1;
    double SmoothOctaves = 0.0; // the pass's smoothing width; 0 = unsmoothed
    bool ImpulseFound = false;

    // Frequency response (also the smoothed spectrum and the bass response).
    Values OctaveFreqs; // display axis, Hz
    Values DispPower;   // power per display point
    Values DispPhase;   // degrees per display point
    Values LiveResultB; // power per bin
    Values LiveResult;  // phase per bin, degrees
    double BinWidth = 48000.0 / 32768.0;
    int LiveMaxIndex = 13654;
    double MainOffset = 0.0; // dB added to the main curve
    // Correction on the display axis (dB, degrees); empty or of another length: none.
    Values CalCorrDB;
    Values CalCorrPhase;
    // The impulse response for display: UpsampleFactor points per input sample, peak at IRShift ms.
    Values IR;
    int UpsampleFactor = 8;
    double PeakLevel = 1.0; // the pass's scale value of the impulse response
    double MeasuredDelayMs = 0.0;
    double WindowLeft = -1.0;    // ms relative to the peak
    double WindowRight = 4.0;    // ms
    double AutoWinValue = 400.0; // Hz: lowest frequency of a gated response
    int IRShift = 1;             // ms before the peak

    // Oscilloscope: the captured samples, trigger at sample 96.
    Values Scope;

    // Distortion (dB per point): fundamental, total, harmonics 2..5; frequencies of the points.
    Values Fundamental, THD;
    std::array<Values, 4> Harmonics;
    Values HarmonicFreqs; // unsmoothed axis (smoothed passes use OctaveFreqs)
    int SweepSegLength = 16384;

    // Energy-time data: element 0 the normalising value, then the samples.
    Values Etc;
    bool TailTooShort = false;
    bool DecayLongerThanExpected = false; // the decay outlasted the expected reverberation time
    int STIKind = 0;                      // 1 STI, 2 RASTI
    double STIValue = -1.0;
    double RASTIValue = -1.0;

    // Bass decay: analysis frequencies and, per frequency, seconds to -5, -10, -15, -20 dB.
    Values DecayFreqs;
    const TDAArray* DecayTimes = nullptr;

    // Spectrum: band levels (amplitude) and band frequencies (count + 1 values).
    Values RTALevels;
    Values RTABandFreqs;
    Values SpecCorrDB; // correction per spectrum point (bins 0.. or display points); empty: none
    // The spectrum pass smoothed onto the display axis (DispPower); else its result is LiveResultB.
    bool SpectrumSmoothed = false;
};

// The live series of the pages by what they show. A series is named, created and drawn in its page's
// file only; everything else (the thick-trace and colour lists, the saves, the markers, the features)
// picks it by its role.
enum class SeriesRole {
    FRMagnitude,      // the live frequency response
    FRPhase,          // its phase (right axis)
    FRAverage,        // the held average
    FRShifted,        // the response shifted into the limit curves
    FREqualized,      // the equalised response
    FREqTarget,       // the equaliser's target
    IR,               // the impulse response inside the window
    IROutsideWindow,  // the impulse response outside the window
    WindowShape,      // the window's upper and lower outline
    WindowShapeLower, //
    SpectrumBands,    // the analyser bands (RTA)
    SpectrumFFT,      // the spectrum per hertz
    SpectrumExcluded, // the spectrum with the test tones cut out
    Scope,            // the oscilloscope trace
    ScopeZero,        // its 0 ms marker
    Fundamental,      // the distortion page: fundamental, harmonics 2..5, total, intermodulation
    HD2,
    HD3,
    HD4,
    HD5,
    THD,
    IP2,
    IP3,
    Decay,        // the reverberation decay, energy-time curve or logarithmic impulse response
    BassDecay0,   // bass decay: seconds to -5, -10, -15, -20 dB per frequency
    BassDecay5,   //
    BassDecay10,  //
    BassDecay15,  //
    BassResponse, // the low-frequency response
    BassIR,       // the bass page's impulse response
};
inline constexpr int kSeriesRoleCount = static_cast<int>(SeriesRole::BassIR) + 1;

// Where the pages draw (owned by the main window).
struct TLiveViewTargets {
    KChartView *chFResp = nullptr, *chIR = nullptr, *chSpectrum = nullptr, *chScope = nullptr,
               *chDist = nullptr, *chRT60 = nullptr, *chBassMode = nullptr, *chBassResponse = nullptr;
    // The series by role; null: not drawn.
    std::array<ChartSeries*, kSeriesRoleCount> Series{};
    ChartSeries*& S(SeriesRole r) { return Series[static_cast<std::size_t>(r)]; }
    ChartSeries* S(SeriesRole r) const { return Series[static_cast<std::size_t>(r)]; }
    QLabel *stWithin = nullptr, *lbSynch = nullptr, *lbSynchHD = nullptr, *lbSynchRT60 = nullptr,
           *lbRT60Fit = nullptr, *lbSynchBD = nullptr, *pnScSNR = nullptr;
    QTimer* FRnospinTimer = nullptr;
};

// The page controls the update reads.
struct TLiveViewOptions {
    int MeasMode = 2;
    bool Paused = false;
    bool Closing = false; // the program is closing or the streams are stopped
    bool MicDetected = true;
    bool PhotosyncActive = false;
    // Frequency response.
    bool ShowPhase = false;
    double DelaySec = 0.0; // ersDelay
    bool Windowed = true;  // rbWindowed
    bool IRAll = false;    // rbAll
    bool IRLinear = true;
    bool IRAutoScale = true;
    int WindowMode = 1;
    int WaterfallType = 0;
    bool Flip = false;
    double NormFreq = 1000.0;
    bool Evaluate = false;
    double AllowedShift = 0.0;
    // The two limit curves' values at a frequency (false: no limit curves).
    std::function<bool(double Freq, double& A, double& B)> LimitsAt;
    // The main-curve references (normalise, filter, vector sum) applied to one point of the live curve,
    // false where they have no data (the point is left out); empty while none is on.
    std::function<bool(double Freq, double& MagDB, double& PhaseDeg)> MainCurveAt;
    bool AutFR = true, AutSA = true, AutHD = true, AutoScope = true;
    // Distortion.
    bool GraphPC = false;
    // Reverberation: 0 RT60, 1 ETC, 2 log IR; band width in octaves and the centre caption.
    int EtcView = 0;
    double BandOctaves = 1.0;
    QString CentreCaption;
    // Spectrum.
    bool RTA = false;
    int Weighting = 0;
    double Tau1 = 0.035;        // s, the speed buttons' time constant
    bool ImpulseMode = true;    // impulse flag (set before any click)
    bool ImpulseChosen = false; // rbSimpulse chosen
    bool Fastest = false;       // rbSfastest chosen
    bool ToneSetActive = false;
    std::vector<double> ToneSetFreqs;
    double ToneBandWidth = 12.5;
};

// A chart marker: index of the point it sits on (negative: not placed) and its x value.
struct TChartMarker {
    int Index = -1;
    double X = 0.0;
};
using TMarkerTable = std::array<TChartMarker, 9>;

class TLiveViews {
public:
    TLiveViewTargets T;
    TLiveViewOptions O;

    // The assembled live frequency response, rebuilt on every update.
    DataArray FRLiveFreqs, FRLiveMag, FRLivePhase;
    // The averaged live spectrum and the point count it was built for.
    DataArray SpecLiveFreqs, SpecLiveDB;
    int SpecLiveCount = 0;
    int SpecPointCount = 0;
    bool RTAInitialised = false;
    double EvalAbove = 1e20, EvalBelow = 1e20;
    bool WithinLimits = false;
    int UpdateCount = 0;
    double IRScaleTarget = 1.0;
    // Markers of the spectrum, FR and distortion charts.
    TMarkerTable SpecMarkers, FRMarkers, DistMarkers;
    // Seconds since the previous spectrum update (set by the caller; a test fixes it).
    double SpectrumDeltaT = 0.1;
    // The RTA's previous bars as amplitudes.
    DataArray RTAOld;
    // Set by a page change that changes the measurement mode; the next update rebuilds what depends on
    // the mode (the RTA bars, the spectrum's display axis) and clears it.
    bool ViewsDirty = false;
    // The charts' automatic scaling: its states and the levels this update leaves for it.
    TAutoScaler Scaler;

    // One update. False when nothing was drawn (closing, a pass of another mode, missing results).
    bool UpdateLiveViews(const TLivePassResults& R);
    // The pages redraw from these views themselves (FrequencyResponsePage::RedrawLive,
    // SpectrumPage::RefreshDisplay): the views know no page.
    // Moves each placed marker of the series' table to the peak of its pixel column.
    void SnapMarkers(ChartSeries* Series);
    void SnapMarkersInArrays(ChartSeries* Series, const std::vector<double>& Xs,
                             const std::vector<double>& Ys);
    TMarkerTable* MarkerTableOf(const ChartSeries* Series);
    void ResetDecimators();

    // Text of the noise floor panel after the last spectrum refresh (empty: hidden).
    QString FloorText;

    // The column decimators the pages' drawing feeds: one per distortion trace, one for a single trace.
    std::array<SeriesDecimator, 6> DistColumns;
    ColumnDecimator Columns;

private:
    KChartView* ActiveChart() const;
    void EndSteps();
};

// Automatic input gain: the new record level in dB for a peak sample value (16-bit scale) and the
// current gain G, or NaN when the headroom lies in 10..14 dB.
double AutoGainTarget(double PeakSampleLevel, double CurrentGainDB);

// The band's centre as the reverberation view names it: the arithmetic mean of the band edges with four
// significant digits, without exponent, followed by "Hz" (100 and 1000 Hz give "550Hz").
QString BandCentreCaption(double LowHz, double HighHz);

} // namespace kel
