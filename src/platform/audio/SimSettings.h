#pragma once
// Settings of the simulated measurement rig: which microphone model it stands for, how fast it runs,
// and the device under test between the played and the recorded signal. They are read from
// "Simulator.ini" (section [Simulator]) in the public data folder; every key is optional and the
// defaults give a small loudspeaker in a small room, measured from about 70 cm.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

enum class SimFilterType { LowPass, HighPass, Peak, LowShelf, HighShelf };

// A second-order section designed for the stream's rate (the usual audio-cookbook shapes).
struct SimFilter {
    SimFilterType type = SimFilterType::Peak;
    double freq = 1000.0; // Hz
    double q = 0.7071;
    double gainDb = 0.0; // peak and shelf filters only
};

// The other channel of each captured frame: the device's output again, nothing, or the played signal
// itself, undelayed and unfiltered (the photo-sync reference: the pulse of the driver's input).
enum class SimOtherChannel { Copy, Silence, Played };

struct SimSettings {
    int model = 48000;                                    // "Model": 48000 or 96000
    double speed = 1.0;                                   // "Speed": multiples of real time
    double gainDb = DefaultGainDb(48000);                 // "Gain": the model's default unless given
    bool gainIsModelDefault = false;                      // no usable "Gain": the default of the model kept
    double delayMs = 2.0;                                 // "Delay": fractions of a sample allowed
    std::vector<SimFilter> filters = DefaultFilters();    // "Filter1" .. "Filter8"
    std::vector<double> fir;                              // "FIR": taps, none by default
    double distortion2 = 0.02;                            // "Distortion2": a2 of y = x + a2 x^2 + a3 x^3
    double distortion3 = 0.01;                            // "Distortion3": a3
    double noiseDb = -85.0;                               // "Noise": rms in dB full scale; -200 or less: none
    std::uint32_t noiseSeed = 1;                          // "NoiseSeed"
    bool room = true;                                     // "Room": the built-in room when no RoomIR is given
    std::string roomIr;                                   // "RoomIR": WAV file of a room impulse response
    int mainChannel = 0;                                  // "MainChannel": 0 or 1
    SimOtherChannel otherChannel = SimOtherChannel::Copy; // "OtherChannel": "copy", "silence", "played"

    static std::vector<SimFilter> DefaultFilters();
    // The gain that keeps every page's input well below the model's overload level: -20 dB for the
    // 48 kHz model, 12 dB less for the 96 kHz model, whose samples overload a quarter as high.
    static constexpr double DefaultGainDb(int model) { return model == 96000 ? -32.0 : -20.0; }
    // A straight wire: unit gain, no delay, filter, distortion, room or noise.
    static SimSettings Identity();
};

// Reads the settings through `lookup`, which answers the raw value of a [Simulator] key or nothing.
// Values that do not parse keep their default; every problem is described in `problems`.
using SimKeyLookup = std::function<std::optional<std::string>(std::string_view key)>;
SimSettings ParseSimSettings(const SimKeyLookup& lookup, std::vector<std::string>* problems = nullptr);

// The settings from an ini file (a missing file gives the defaults). A relative RoomIR is taken relative
// to the file's folder.
SimSettings LoadSimSettings(const std::filesystem::path& iniPath,
                            std::vector<std::string>* problems = nullptr);

// "Simulator.ini" in the public data folder (GetPublicDataFolder).
std::filesystem::path SimulatorIniPath();

// Reads the first channel of a WAV file as samples in [-1, 1) and its rate; false when unreadable.
// The reader's reason for a refusal, or its warning about a file cut short, goes to *problem when
// given (else the reader reports it).
bool LoadSimImpulse(const std::filesystem::path& path, std::vector<double>& samples, int& sampleRate,
                    std::string* problem = nullptr);

} // namespace kel
