// Our transforms against FFTW 3 in the same run.
//
// FFTW does the same mathematical operation: an unnormalised complex DFT on split arrays in place
// (guru split interface; the positive exponent by swapping the real and imaginary pointers), double
// precision, one thread, an FFTW_MEASURE plan made once per size on FFTW's own aligned arrays. The
// real-input transforms are timed as FFTW complex transforms of (x, 0) with the zeroing of Im included
// on both sides, because our real variants return all M bins. Each iteration starts from a fresh copy
// of the input (copy not timed). Before the timings, the accuracy of every transform size at both
// rates is printed against long-double FFTW; after them, the ratios ours / FFTW of the fastest of 8
// repetitions (robust on a shared machine).

#include "dsp/FFT.h"
#include "dsp/RateGlobals.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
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
    kel::ApplySampleRateGlobals(rate);
    kel::RateIndex = -1;
    kel::BuildSineTables();
    kel::RateIndex = rate == 48000 ? 0 : 1;
    kel::BuildMainFftSineTable();
    kel::BuildHalfFftSineTable();
}

// --- FFTW side -----------------------------------------------------------------------------------

struct FftwSplit {
    int n = 0;
    double* re = nullptr;
    double* im = nullptr;
    fftw_plan forward = nullptr;  // e^(-i...)
    fftw_plan backward = nullptr; // e^(+i...): the same plan shape with re and im swapped
};

FftwSplit& FftwFor(int n) {
    static std::map<int, FftwSplit> plans;
    FftwSplit& f = plans[n];
    if (f.n == 0) {
        f.n = n;
        f.re = fftw_alloc_real(n);
        f.im = fftw_alloc_real(n);
        fftw_iodim dim{n, 1, 1};
        f.forward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, f.re, f.im, f.re, f.im, FFTW_MEASURE);
        f.backward = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, f.im, f.re, f.im, f.re, FFTW_MEASURE);
    }
    return f;
}

// --- timings -------------------------------------------------------------------------------------

enum class Kind { Real, Complex, Block };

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
            ok &= kel::FFTReal(re, im);
            break;
        case Kind::Complex:
            ok &= kel::FFTComplex(re, im);
            break;
        case Kind::Block:
            ok &= kel::FFTShortTable(re, im);
            break;
        }
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
    if (!ok) state.SkipWithError("transform rejected its input");
}

void BM_FFTW(benchmark::State& state, Kind kind) {
    const int n = static_cast<int>(state.range(0));
    FftwSplit& f = FftwFor(n);
    const DataArray x = Noise(n, 1), y = Noise(n, 2);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(f.re, x.data(), n * sizeof(double));
        if (kind == Kind::Complex) std::memcpy(f.im, y.data(), n * sizeof(double));
        state.ResumeTiming();
        if (kind == Kind::Complex) {
            fftw_execute_split_dft(f.backward, f.im, f.re, f.im, f.re);
        } else {
            std::memset(f.im, 0, n * sizeof(double));
            fftw_execute_split_dft(f.forward, f.re, f.im, f.re, f.im);
        }
        benchmark::DoNotOptimize(f.re);
        benchmark::DoNotOptimize(f.im);
    }
}

// The fastest repetition: the figure least disturbed by other work on a shared machine.
double MinOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void Register() {
    const struct {
        const char* name;
        Kind kind;
        std::vector<int> sizes;
    } rows[] = {{"FFTReal", Kind::Real, {262144, 524288}},
                {"FFTComplex", Kind::Complex, {262144, 524288}},
                {"Block", Kind::Block, {32768, 65536}}};
    for (const auto& r : rows) {
        for (int n : r.sizes) {
            benchmark::RegisterBenchmark((std::string("Kelvora/") + r.name).c_str(), BM_Kelvora, r.kind)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(8)
                ->ReportAggregatesOnly(true)
                ->ComputeStatistics("min", MinOf);
            benchmark::RegisterBenchmark((std::string("FFTW/") + r.name).c_str(), BM_FFTW, r.kind)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(8)
                ->ReportAggregatesOnly(true)
                ->ComputeStatistics("min", MinOf);
        }
    }
}

// Console output plus the ratio table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "min")
                times_[run.run_name.str()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\nCPU time ratio ours / FFTW, fastest repetition of each (goal: at most 2.0)\n");
        for (const auto& [name, t] : times_) {
            if (name.rfind("Kelvora/", 0) != 0) continue;
            const auto other = times_.find("FFTW/" + name.substr(8));
            if (other == times_.end()) continue;
            std::string row = name.substr(8);
            row = row.substr(0, row.find("/repeats"));
            std::printf("  %-24s %6.2f\n", row.c_str(), t / other->second);
        }
    }

private:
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
    const int k = kel::RateFactor;
    bool ok;
    if (n == 131072 * k)
        ok = kel::FFTRealHalf(re, im);
    else if (realInput)
        ok = kel::FFTRealAnySize(re, im);
    else if (negative)
        ok = kel::FFTComplexForward(re, im);
    else
        ok = kel::FFTComplexAnySize(re, im);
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
        const int k = kel::RateFactor;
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
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
