// How fast the simulated rig runs compared with real time: one period through the default device
// under test (room included), and a whole stepped stream through a straight wire.

#include "platform/audio/SimDut.h"
#include "platform/audio/SimRig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace kel {
namespace {

void BM_DefaultDutPeriod(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const SimSettings settings; // the defaults: a small loudspeaker in a room
    SimDut dut(settings, rate, SimRig::PeriodFrames, BuiltInRoomImpulse(rate));
    std::vector<double> x(SimRig::PeriodFrames);
    double phase = 0;
    for (auto _ : state) {
        for (double& v : x) v = 0.1 * std::sin(phase += 0.05);
        dut.Process(x.data());
        benchmark::DoNotOptimize(x.data());
    }
    // Items are frames: frames per second divided by the rate is the real-time factor.
    state.SetItemsProcessed(state.iterations() * SimRig::PeriodFrames);
}
BENCHMARK(BM_DefaultDutPeriod)->Arg(48000)->Arg(96000);

void BM_SteppedWireStream(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    SimSettings settings = SimSettings::Identity();
    settings.model = rate;
    SimRig rig(settings, SimPacing::Stepped);
    constexpr int kFrames =
        10 * SimRig::PeriodFrames; // whole periods, so each buffer is back before it is reused
    std::vector<std::int16_t> outData(kFrames), inData(2 * kFrames);
    WaveBuffer out, in;
    out.data = outData.data();
    out.bytes = kFrames * 2;
    in.data = inData.data();
    in.bytes = kFrames * 4;
    std::unique_ptr<WaveOut> o;
    std::unique_ptr<WaveIn> i;
    rig.OpenOutput(0, {rate, 1, 16}, {}, o);
    rig.OpenInput(0, {rate, 2, 16}, {}, i);
    o->Prepare(out);
    i->Prepare(in);
    i->Start();
    for (auto _ : state) {
        o->Write(out);
        i->AddBuffer(in);
        rig.Advance(kFrames);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SteppedWireStream)->Arg(48000)->Arg(96000);

} // namespace
} // namespace kel
