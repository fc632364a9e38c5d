// Our transforms against FFTW 3 in the same run.
//
// Yardsticks (double precision, one thread, FFTW_MEASURE plans made once per size on FFTW's own aligned
// arrays; each iteration starts from a fresh copy of the input, copy not timed):
//  - FFTReal against FFTW's real-input transform (r2c) followed by filling the conjugate half, so that
//    both sides end with all M bins ("r2c+fill"); r2c alone is timed too, for reference.
//  - FFTComplex against FFTW's interleaved complex transform in place ("interleaved"), FFTW's fastest
//    complex layout, and against its split-array transform (guru split interface, the positive exponent
//    by swapping the real and imaginary pointers), the layout ours works on.
//  - The block transform (real input, kel::CurrentRate()->BlockLength points) against r2c+fill as well.
// Before the timings, the accuracy of every transform size at both rates is printed against
// long-double FFTW; after them, the ratios ours / FFTW of the fastest of 8 repetitions (robust on a
// shared machine).

#include "dsp/FFT.h"
#include "dsp/RateConfig.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using kel::DataArray;

DataArray Noise(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> dist;
    DataArray x(n);
    for (double& v : x) v = dist(gen);
    return x;
}

void SetRate(int rate) {
    kel::PublishSampleRate(rate);
    kel::BuildSineTables(*kel::CurrentRate());
    kel::BuildMainFftSineTable(*kel::CurrentRate());
    kel::BuildHalfFftSineTable(*kel::CurrentRate());
}

// --- FFTW side -----------------------------------------------------------------------------------

struct FftwPlans {
    int n = 0;
    double* re = nullptr; // split arrays
    double* im = nullptr;
    fftw_plan splitBackward = nullptr; // e^(+i...): the split plan with re and im swapped
    double* real = nullptr;            // r2c input
    fftw_complex* spectrum = nullptr;  // r2c output (n/2 + 1 bins) with room for all n
    fftw_plan r2c = nullptr;
    fftw_complex* inter = nullptr; // interleaved complex, in place
    fftw_plan interBackward = nullptr;
};

FftwPlans& FftwFor(int n) {
    static std::map<int, FftwPlans> plans;
    FftwPlans& f = plans[n];
    if (f.n == 0) {
        f.n = n;
        f.re = fftw_alloc_real(n);
        f.im = fftw_alloc_real(n);
        fftw_iodim dim{n, 1, 1};
        f.splitBackward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, f.im, f.re, f.im, f.re, FFTW_MEASURE);
        f.real = fftw_alloc_real(n);
        f.spectrum = fftw_alloc_complex(n);
        f.r2c = fftw_plan_dft_r2c_1d(n, f.real, f.spectrum, FFTW_MEASURE);
        f.inter = fftw_alloc_complex(n);
        f.interBackward = fftw_plan_dft_1d(n, f.inter, f.inter, FFTW_BACKWARD, FFTW_MEASURE);
    }
    return f;
}

// --- timings -------------------------------------------------------------------------------------

enum class Kind { Real, Complex, Block };
enum class Yardstick { R2cFill, R2c, Interleaved, Split };

int RateFor(int n, Kind kind) {
    if (kind == Kind::Block) return n == 32768 ? 48000 : 96000;
    return n == 262144 ? 48000 : 96000;
}

void BM_Kelvora(benchmark::State& state, Kind kind) {
    const int n = static_cast<int>(state.range(0));
    SetRate(RateFor(n, kind));
    const DataArray x = Noise(n, 1), y = Noise(n, 2);
    DataArray re = x, im = y;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(re.data(), x.data(), n * sizeof(double));
        if (kind == Kind::Complex) std::memcpy(im.data(), y.data(), n * sizeof(double));
        state.ResumeTiming();
        switch (kind) {
        case Kind::Real:
            ok &= kel::FFTReal(re, im, *kel::CurrentRate());
            break;
        case Kind::Complex:
            ok &= kel::FFTComplex(re, im, *kel::CurrentRate());
            break;
        case Kind::Block:
            ok &= kel::FFTShortTable(re, im, *kel::CurrentRate());
            break;
        }
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
    if (!ok) state.SkipWithError("transform rejected its input");
}

void BM_FFTW(benchmark::State& state, Yardstick how) {
    const int n = static_cast<int>(state.range(0));
    FftwPlans& f = FftwFor(n);
    const DataArray x = Noise(n, 1), y = Noise(n, 2);
    for (auto _ : state) {
        state.PauseTiming();
        switch (how) {
        case Yardstick::R2cFill:
        case Yardstick::R2c:
            std::memcpy(f.real, x.data(), n * sizeof(double));
            break;
        case Yardstick::Interleaved:
            for (int j = 0; j < n; ++j) {
                f.inter[j][0] = x[j];
                f.inter[j][1] = y[j];
            }
            break;
        case Yardstick::Split:
            std::memcpy(f.re, x.data(), n * sizeof(double));
            std::memcpy(f.im, y.data(), n * sizeof(double));
            break;
        }
        state.ResumeTiming();
        switch (how) {
        case Yardstick::R2cFill:
            fftw_execute(f.r2c);
            for (int k = 1; k < n / 2; ++k) {
                f.spectrum[n - k][0] = f.spectrum[k][0];
                f.spectrum[n - k][1] = -f.spectrum[k][1];
            }
            break;
        case Yardstick::R2c:
            fftw_execute(f.r2c);
            break;
        case Yardstick::Interleaved:
            fftw_execute(f.interBackward);
            break;
        case Yardstick::Split:
            fftw_execute_split_dft(f.splitBackward, f.im, f.re, f.im, f.re);
            break;
        }
        benchmark::DoNotOptimize(f.spectrum);
        benchmark::DoNotOptimize(f.inter);
        benchmark::DoNotOptimize(f.re);
    }
}

// The fastest repetition: the figure least disturbed by other work on a shared machine.
double MinOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

struct Row {
    const char* name;
    Kind kind;
    std::vector<int> sizes;
    std::vector<std::pair<const char*, Yardstick>> yardsticks; // the first is the goal's
    double goal;
};
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"FFTReal",
         Kind::Real,
         {262144, 524288},
         {{"r2c+fill", Yardstick::R2cFill}, {"r2c", Yardstick::R2c}},
         1.2},
        {"FFTComplex",
         Kind::Complex,
         {262144, 524288},
         {{"interleaved", Yardstick::Interleaved}, {"split", Yardstick::Split}},
         1.1},
        {"Block", Kind::Block, {32768, 65536}, {{"r2c+fill", Yardstick::R2cFill}}, 1.2},
    };
    return rows;
}

void Add(benchmark::internal::Benchmark* b, int n) {
    b->Arg(n)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(8)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", MinOf);
}

void Register() {
    for (const Row& r : Rows()) {
        for (int n : r.sizes) {
            Add(benchmark::RegisterBenchmark((std::string("Kelvora/") + r.name).c_str(), BM_Kelvora, r.kind),
                n);
            for (const auto& [label, how] : r.yardsticks)
                Add(benchmark::RegisterBenchmark((std::string("FFTW-") + label + "/" + r.name).c_str(),
                                                 BM_FFTW, how),
                    n);
        }
    }
}

// Console output plus the ratio table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "min")
                times_[Key(run.run_name.str())] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints the ratios; false when a goal is missed.
    bool PrintRatios() const {
        bool met = true;
        std::printf("\nCPU time ratio ours / FFTW, fastest repetition of each\n");
        for (const Row& r : Rows()) {
            for (int n : r.sizes) {
                const std::string ours = std::string("Kelvora/") + r.name + "/" + std::to_string(n);
                const auto o = times_.find(ours);
                if (o == times_.end()) continue;
                for (std::size_t i = 0; i < r.yardsticks.size(); ++i) {
                    const auto& [label, how] = r.yardsticks[i];
                    const auto y =
                        times_.find(std::string("FFTW-") + label + "/" + r.name + "/" + std::to_string(n));
                    if (y == times_.end()) continue;
                    const double ratio = o->second / y->second;
                    std::printf("  %-12s %8d  vs %-12s %6.2f", r.name, n, label, ratio);
                    if (i == 0 && r.goal > 0) {
                        std::printf("   (goal: at most %.2f)%s", r.goal, ratio <= r.goal ? "" : "  MISSED");
                        met = met && ratio <= r.goal;
                    }
                    std::printf("\n");
                }
            }
        }
        return met;
    }

private:
    // "name/size/repeats:8_min" -> "name/size"
    static std::string Key(const std::string& name) { return name.substr(0, name.find("/repeats")); }
    std::map<std::string, double> times_;
};

// --- accuracy against long-double FFTW -----------------------------------------------------------

double RelRmsVsLongDouble(int n, bool negative, bool realInput) {
    const DataArray x = Noise(n, 3), y = realInput ? DataArray(n, 0.0) : Noise(n, 4);
    std::vector<long double> lr(x.begin(), x.end()), li(y.begin(), y.end());
    fftwl_iodim dim{n, 1, 1};
    long double* r = lr.data();
    long double* i = li.data();
    fftwl_plan p = negative ? fftwl_plan_guru_split_dft(1, &dim, 0, nullptr, r, i, r, i, FFTW_ESTIMATE)
                            : fftwl_plan_guru_split_dft(1, &dim, 0, nullptr, i, r, i, r, FFTW_ESTIMATE);
    fftwl_execute(p);
    fftwl_destroy_plan(p);

    DataArray re = x, im = y;
    const int k = kel::CurrentRate()->RateFactor;
    bool ok;
    if (n == 131072 * k)
        ok = kel::FFTRealHalf(re, im, *kel::CurrentRate());
    else if (realInput)
        ok = kel::FFTRealAnySize(re, im, *kel::CurrentRate());
    else if (negative)
        ok = kel::FFTComplexForward(re, im, *kel::CurrentRate());
    else
        ok = kel::FFTComplexAnySize(re, im, *kel::CurrentRate());
    if (!ok) return NAN;
    long double err = 0, ref = 0;
    for (int j = 0; j < n; ++j) {
        const long double dr = re[j] - lr[j], di = im[j] - li[j];
        err += dr * dr + di * di;
        ref += lr[j] * lr[j] + li[j] * li[j];
    }
    return static_cast<double>(std::sqrt(err / ref));
}

void PrintAccuracy() {
    std::printf("Relative RMS error against long-double FFTW (limit 1e-13)\n");
    std::printf("  %8s %6s %14s %14s\n", "M", "rate", "real forward", "complex inverse");
    for (int rate : {48000, 96000}) {
        SetRate(rate);
        const int k = kel::CurrentRate()->RateFactor;
        for (int base : {256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 131072, 262144}) {
            const int n = base * k;
            const double fr = RelRmsVsLongDouble(n, true, true);
            const double ci = base == 131072 ? NAN : RelRmsVsLongDouble(n, false, false);
            std::printf("  %8d %6d %14.3e %14.3e\n", n, rate, fr, ci);
        }
        std::printf("  %8d %6d complex forward %10.3e\n", 262144 * k, rate,
                    RelRmsVsLongDouble(262144 * k, true, false));
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PrintAccuracy();
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintRatios();
    benchmark::Shutdown();
    return met ? 0 : 2;
}
