/*
 * Computes the band, the readout and the pass choices of the reverberation controls from plain
 * values. A bar move works out a candidate pair of positions and takes it over when both are in
 * range; Accept then records the pair as the place a refused bar returns to.
 */
#include "mainwindow/ReverbControls.h"

#include "dsp/Rounding.h"
#include "io/DataMathText.h"

#include <cmath>
#include <string>

namespace kel {

// Position 15 gives 17.54 * 2^5 = 561.2 Hz and position 18 twice that, 1122.5 Hz.
double BandEdgeHz(int position) {
    return 17.538469504834 * std::exp2(position / 3.0);
}

double ReverbBand::Octaves() const {
    return std::log2(HighHz() / LowHz());
}

namespace {

void Accept(ReverbBand& b) {
    b.LowBandPos = b.Low;
    b.HighBandPos = b.High;
}

int Thirds(const ReverbBand& b) {
    // Rounding removes the small error of the logarithm, so that positions 15 and 18 give exactly
    // 3 steps.
    return static_cast<int>(RoundToInt(b.Octaves() * 3.0));
}

} // namespace

bool MoveLowBar(ReverbBand& b, int position) {
    if (position > ReverbBand::kLowMax || position < 0) {
        b.Low = b.LowBandPos;
        return false;
    }
    int high = b.High;
    if (b.Locked) {
        high = position + Thirds(b);
    } else if (position >= high) {
        high = position + 1;
    }
    // Locked at 15/18, a move to 20 gives 23, while a move to 29 would need 32 and is refused.
    // Free, a move to 20 pushes the high bar to 21.
    if (high > ReverbBand::kHighMax) {
        b.Low = b.LowBandPos;
        return false;
    }
    b.Low = position;
    b.High = high;
    Accept(b);
    return true;
}

bool MoveHighBar(ReverbBand& b, int position) {
    if (position <= 0 || position > ReverbBand::kHighMax) {
        b.High = b.HighBandPos;
        return false;
    }
    int low = b.Low;
    if (b.Locked) {
        low = position - Thirds(b);
    } else if (position <= low) {
        low = position - 1;
    }
    if (low < 0) {
        b.High = b.HighBandPos;
        return false;
    }
    b.High = position;
    b.Low = low;
    Accept(b);
    return true;
}

void ShiftBand(ReverbBand& b, bool up) {
    b.Locked = true;
    const int n = Thirds(b);
    if (up) {
        // The old top becomes the new bottom: 15/18 goes to 18/21.
        const int low = b.Low + n;
        if (low > ReverbBand::kLowMax || low + n > ReverbBand::kHighMax) {
            b.Low = 6;
        } else {
            b.Low = low;
            b.High = low + n;
        }
    } else {
        const int high = b.High - n;
        if (high < 1 || high - n < 0) {
            b.High = 7;
            // A band starting above the new top would be upside down: it starts one step lower.
            if (b.Low >= b.High) b.Low = 6;
        } else {
            b.High = high;
            b.Low = high - n;
        }
    }
    Accept(b);
}

QString BandHzText(double hz) {
    std::string s;
    FormatSI4(s, hz);
    return QString::fromStdString(s) + QStringLiteral("Hz");
}

QString BandSpanText(double octaves) {
    return QString::number(octaves, 'f', 2) + QStringLiteral(" octaves");
}

double BandCentreHz(const ReverbBand& b) {
    return 0.5 * (b.LowHz() + b.HighHz());
}

QString RT60ReadoutText(double tMs, double levelDb) {
    const double drop = -levelDb;
    // Written as a negation so that NaN gives an empty text too. A click at 100 ms and -10 dB
    // gives 100 * 60 / 10 = 600.
    if (!(drop > 1.0)) return {};
    std::string s;
    FloatToStrTrimmed(3, s, tMs * 60.0 / drop);
    return QStringLiteral("RT60 = ") + QString::fromStdString(s) + QStringLiteral(" msec");
}

double EtcSmoothingSeconds(int item) {
    static constexpr double kSeconds[] = {0.0, 0.0002, 0.0005, 0.001, 0.002, 0.005};
    return item >= 0 && item < 6 ? kSeconds[item] : 0.0;
}

EtcPassChoice EtcPassFor(int view, bool fullBandwidthBox) {
    EtcPassChoice c;
    c.EnvelopeMode = view == 1;
    c.SquaredMode = view == 2;
    c.FullBand = fullBandwidthBox && view != 0;
    return c;
}

} // namespace kel
