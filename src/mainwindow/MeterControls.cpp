/*
 * Turns control positions into averaging coefficients, times and smoothing widths, and formats the
 * sound exposure result. The functions are independent and keep no state.
 */
#include "mainwindow/MeterControls.h"

#include "dsp/DataMath.h"

#include <cmath>

namespace kel {

MeterDamping MeterDampingFor(int item, double fs) {
    const auto pair = [fs](double tau, double& a, double& b) {
        // Per sample, b is the share of the old average that stays and a the share of the new
        // input; a + b = 1 leaves a steady level unchanged.
        b = std::exp(-1.0 / (fs * tau));
        a = 1.0 - b;
    };
    MeterDamping d;
    static constexpr double kTau[] = {3.0, 1.0, 0.125};
    if (item >= 0 && item < 3) {
        pair(kTau[item], d.CoefA, d.CoefB);
    } else {
        pair(0.035, d.CoefA, d.CoefB);
        pair(1.5, d.Keep, d.Gain);
    }
    return d;
}

double SpectrumTauFor(int item, bool& impulse) {
    static constexpr double kTau[] = {3.0, 1.0, 0.125, 0.00001};
    impulse = !(item >= 0 && item < 4);
    return impulse ? 1.5 : kTau[item];
}

QString SoundExposureEndText(double integral, double seconds, bool begun) {
    if (!begun) return QStringLiteral("-----");
    QString t = QString::number(seconds, 'f', 1) + QStringLiteral(" sec,   Leq = ");
    // Right after "begin" (or in silence) there is no level to report; log10 of 0 is not one.
    if (integral <= 1e-20 || seconds < 0.1) return t + QStringLiteral("-----");
    // In dB the division by time is a subtraction: an integral of 10 over 10 seconds cancels to
    // 94.0 dB.
    const double leq = PowerToDB(integral) + 94.0 - PowerToDB(seconds);
    return t + QString::number(leq, 'f', 1) + QStringLiteral(" dB");
}

double SmoothingOctavesOfItem(int item) {
    static constexpr int kN[] = {0, 96, 48, 24, 12, 6, 3, 2};
    // The guard also keeps the table's leading 0 from becoming a divisor.
    if (item <= 0 || item >= 8) return 0.0;
    return 1.0 / kN[item];
}

} // namespace kel
