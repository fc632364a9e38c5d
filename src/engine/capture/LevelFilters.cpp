/*
 * Builds the coefficient records of the level meter's filters for one sample rate and runs such a
 * record over a stretch of samples in place. Coefficients come from fixed tables, except for the
 * scope's high-pass, and the weighting gains are computed last because CascadeGain reads the
 * finished sections. InitLevelFilters publishes the set whole, as a const shared object, so a
 * reader does not meet one half filled. The filter loop and CascadeGain share one sign convention:
 * feedback coefficients are added to the output, not subtracted.
 */
#include "engine/capture/LevelFilters.h"

#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace kel {
namespace {

void SetFirst(TFirstOrderFilter& R, double b0, double b1, double a1) {
    R.b0 = b0;
    R.b1 = b1;
    R.a1 = a1;
}

void SetSecond(TFirstOrderFilter& R, double b0, double b1, double b2, double a1, double a2) {
    R.b0 = b0;
    R.b1 = b1;
    R.b2 = b2;
    R.a1 = a1;
    R.a2 = a2;
}

} // namespace

double CascadeGain(const TFirstOrderFilter (&Set)[3], double Freq, int sampleRate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * Freq / sampleRate);
    double gain = 1.0;
    // The filter loop adds the feedback term, so it stands here with a minus sign. Only b0, b1 and
    // a1 are read, so the result does not describe a second-order record.
    for (const TFirstOrderFilter& r : Set) gain *= std::abs((r.b0 + r.b1 * z1) / (1.0 - r.a1 * z1));
    return gain;
}

TLevelFilterSet MakeLevelFilterSet(int sampleRate) {
    TLevelFilterSet s;
    for (auto* r : {&s.ScopeHighPass10, &s.CalPathFilter, &s.DCHighPass, &s.HighPass96k})
        ClearFilterRecord(*r);
    for (int i = 0; i < 3; ++i) {
        ClearFilterRecord(s.A[i]);
        ClearFilterRecord(s.B[i]);
        ClearFilterRecord(s.C[i]);
    }

    // The pole for a 10 Hz corner; at 48000 Hz p is about 0.99869. Scaling both b values by (1 +
    // p) / 2 gives a gain of 1 at half the sample rate, and their opposite signs give 0 at DC.
    const double p = std::exp(-2.0 * std::numbers::pi * 10.0 / static_cast<double>(sampleRate));
    SetFirst(s.ScopeHighPass10, (1.0 + p) / 2.0, -(1.0 + p) / 2.0, p);

    if (sampleRate == 48000) {
        // A1's b1 deliberately differs from b0 in the third decimal: the stored table has it so.
        SetFirst(s.A[0], 0.97657522, -0.97557522, 0.91696037);
        SetFirst(s.A[1], 0.97657522, -0.97657522, 0.98186037);
        SetFirst(s.A[2], 0.651851956395721, 0.281544249759973, 0.23755413);
        SetFirst(s.B[0], 1.0003091, -1.0003095, 0.97577896);
        SetFirst(s.B[1], 0.608343641789239, 0.262752381953157, 0.23755413);
        // 1, 0, 0 passes samples unchanged and fills the third place of a set that needs only two
        // sections.
        SetFirst(s.B[2], 1.0, 0.0, 0.0);
        SetFirst(s.C[0], 0.99771449, -0.99774676, 0.99553333);
        SetFirst(s.C[1], 0.609898039261624, 0.248993250366153, 0.2941537);
        SetFirst(s.C[2], 1.0, 0.0, 0.0);
        const double c0 = 0.660217305;
        const double c1 = 0.0722309237857051;
        // With a1 set to 1 - (c0 + c1), about 0.26755, the gain at DC, (c0 + c1) / (1 - a1), is 1.
        SetFirst(s.CalPathFilter, c0, c1, 1.0 - (c0 + c1));
        SetSecond(s.DCHighPass, 0.9981505, -1.996301, 0.9981505, 1.996298, -0.9963044);
    } else {
        SetFirst(s.A[0], 0.97957522, -0.97957522, 0.95056037);
        SetFirst(s.A[1], 0.97857522, -0.97857522, 0.99256037);
        SetFirst(s.A[2], 0.17382773, 0.2988161, 0.63855413);
        SetFirst(s.B[0], 1.0, -1.0, 0.9877);
        SetFirst(s.B[1], 0.213276669056028, 0.546500173341841, 0.509);
        SetFirst(s.B[2], 0.068, 0.471, 0.288);
        SetFirst(s.C[0], 0.3, 0.04, 0.17);
        SetFirst(s.C[1], 0.819796716570384, 0.421518928643986, 0.58);
        SetFirst(s.C[2], 1.0, -1.0, 0.9978);
        SetFirst(s.CalPathFilter, 0.83089077178415, 0.0881247788255917, 0.07);
        SetSecond(s.DCHighPass, 0.9990752, -1.99815, 0.9990748, 1.998149, -0.9981505);
    }
    SetSecond(s.HighPass96k, 0.2201947, 0.4403894, 0.2201947, 0.3075664, -0.1883452);
    // The stored sets lack their gain: at 1 kHz they give +0.02 to +1.6 dB.
    s.WeightingGain[0] = 1.0 / CascadeGain(s.A, 1000.0, sampleRate);
    s.WeightingGain[1] = 1.0 / CascadeGain(s.B, 1000.0, sampleRate);
    s.WeightingGain[2] = 1.0 / CascadeGain(s.C, 1000.0, sampleRate);
    return s;
}

double MeterBandEdge(int sampleRate) {
    return sampleRate == 96000 ? 20000.0 : 0.0;
}

void InitLevelFilters() {
    CaptureState& capture = Capture();
    // The set goes in before the flag, so a thread that reads the flag as true with acquire order
    // also finds the set.
    capture.LevelFilterSet.store(
        std::make_shared<const TLevelFilterSet>(MakeLevelFilterSet(CurrentRate()->SampleRate)));
    capture.CalPathFilterReady.store(true, std::memory_order_release);
}

void RunIIRFilter(DataArray& samples, TFirstOrderFilter& R, int mode, int last, int first) {
    if (mode != 1 && mode != 2) return;
    if (samples.size() <= 2 || first < 0 || last < first || static_cast<std::size_t>(last) >= samples.size())
        return;
    if (mode == 1) {
        double x1 = R.x1;
        double y1 = R.y1;
        for (int n = first; n <= last; ++n) {
            const double x = samples[n];
            const double y = R.b0 * x + R.b1 * x1 + R.a1 * y1;
            samples[n] = y;
            x1 = x;
            y1 = y;
        }
        R.x1 = x1;
        R.y1 = y1;
        return;
    }
    double x1 = R.x1, x2 = R.x2, y1 = R.y1, y2 = R.y2;
    for (int n = first; n <= last; ++n) {
        const double x = samples[n];
        const double y = R.b0 * x + R.b1 * x1 + R.b2 * x2 + R.a1 * y1 + R.a2 * y2;
        samples[n] = y;
        // The older value moves first; the other way round x2 would receive the current sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    R.x1 = x1;
    R.x2 = x2;
    R.y1 = y1;
    R.y2 = y2;
}

} // namespace kel
