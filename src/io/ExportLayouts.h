#pragma once
// The text layouts of the main window's "save to text file" commands, one per view, as pure functions
// of the plotted points: the window hands over the series' values and axis limits and writes the lines
// returned (CR LF ends) with WriteTextLinesReplacing. The energy-time view writes the ".eto" file
// (EtcDataFile.h); the bass-decay view writes an empty file.
//
// Numbers are written with at most the stated decimals, trailing zeros and a trailing "." removed.

#include "dsp/DataArray.h"

#include <string>
#include <vector>

namespace kel {

// A plotted series: X and Y of its points (the shorter length counts).
struct SeriesPoints {
    const DataArray& X;
    const DataArray& Y;
    std::size_t size() const { return X.size() < Y.size() ? X.size() : Y.size(); }
};

// How the average curve is written (the "save average" options): shifted so that the point at the
// reference frequency reads 0 dB, and then negated to serve as an equalization target.
struct AverageSaveOptions {
    bool Adjust0dB = false;
    double RefFreq = 1000.0; // the last point at or below it is the reference (the first when none is)
    bool Invert = false;
};

// Frequency response, live curve: "f<TAB>dB<TAB>phase" per magnitude point (5, 2 and 1 decimals). The
// phase is that of the next phase point not yet written when it lies at exactly the same frequency,
// else "0". No header.
std::vector<std::string> LiveResponseExportLines(SeriesPoints Magnitude, SeriesPoints Phase);

// Frequency response, average curve: "f<TAB>level<TAB>0" (5 and 2 decimals), level adjusted as Options
// say. No header.
std::vector<std::string> AverageResponseExportLines(SeriesPoints Average, const AverageSaveOptions& Options);
// The level written for point I of Average under Options.
double AverageSaveLevel(SeriesPoints Average, const AverageSaveOptions& Options, std::size_t I);

// Oscilloscope: "Time[msec], Pressure[Pa]", then "t  p" (5 and 5 decimals, two blanks between).
std::vector<std::string> ScopeExportLines(SeriesPoints Trace);

// SPL/Spectrum (the RTA or the FFT trace): "Frequency[Hz], dBSPL", then "f<TAB>dB" (5 and 2 decimals)
// for the points from the first at or above AxisMin while below AxisMax.
std::vector<std::string> SpectrumExportLines(SeriesPoints Trace, double AxisMin, double AxisMax);

// Harmonic distortion: "Frequency[Hz], dBSPL, dBTotalHD, dBHD2, dBHD3, dBHD4, dBHD5", then per
// fundamental point from AxisMin to AxisMax: "f L" (5 and 1 decimals) followed, for total HD and HD2 to
// HD4, by ",  " and the level (3 decimals) when that series' next point lies at the same frequency
// (",  " alone otherwise), and for HD5 by ",  " and the level, or a single ",". Points of every series
// below AxisMin are passed over first.
std::vector<std::string> DistortionExportLines(SeriesPoints Fundamental, SeriesPoints TotalHD,
                                               SeriesPoints HD2, SeriesPoints HD3, SeriesPoints HD4,
                                               SeriesPoints HD5, double AxisMin, double AxisMax);

// Reverb/ETC page, RT60 or log-impulse view: "Time[msec] Pressure", then samples 0..n of the decay time
// trace, n the smaller of AxisMaxMs as a sample index (nearest) and the last index: "t v" with t in ms
// (4 decimals) and v = sample / TimeTraceScale (5 decimals). A scale of 0 writes the samples as they
// are rather than dividing by zero.
std::vector<std::string> DecayTraceExportLines(const DataArray& Trace, double SampleRate,
                                               double TimeTraceScale, double AxisMaxMs);

// Impulse response as text: "Rel Time [sec], Impulse Pressure [norm Pa]", then for the points from the
// first at or above AxisMinMs while below AxisMaxMs: "t v", t in seconds (9 decimals), v the value
// divided by the largest magnitude among those points (6 decimals). When every such value is 0 they are
// written as 0.
std::vector<std::string> ImpulseExportLines(SeriesPoints Response, double AxisMinMs, double AxisMaxMs);

// The phase-restored curve: "f  m  p" (5, 5 and 4 decimals, two blanks between), no header.
std::vector<std::string> PhaseRestoreExportLines(const DataArray& Freq, const DataArray& Mag,
                                                 const DataArray& Phase);

} // namespace kel
