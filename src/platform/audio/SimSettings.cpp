/*
 * Turns text key values into simulator settings and loads the files they refer to. LoadSimSettings
 * reads the ini document and hands ParseSimSettings a lookup into it; the parser starts from the
 * defaults and overwrites a field only when its value is accepted, so one bad line never spoils
 * the rest. Small helpers trim, lower-case and split the raw text first. LoadSimImpulse is
 * separate: it takes a path from the caller and reads the samples.
 */
#include "platform/audio/SimSettings.h"

#include "io/IniFile.h"
#include "io/Paths.h"
#include "io/WavFile.h"

#include <algorithm>
#include <cctype>

namespace kel {

std::vector<SimFilter> SimSettings::DefaultFilters() {
    return {
        {SimFilterType::HighPass, 90.0, 0.9, 0.0},     // small sealed box
        {SimFilterType::Peak, 1800.0, 2.0, 3.0},       // cone break-up
        {SimFilterType::HighShelf, 6000.0, 0.7, -2.0}, // beaming off axis
        {SimFilterType::LowPass, 18000.0, 0.7, 0.0},   // tweeter roll-off
    };
}

// Begins with the default settings, which are not neutral, so each active effect has to be
// switched off here. The FIR taps and the room file are already empty by default, and -300 dB lies
// in the range that means no noise.
SimSettings SimSettings::Identity() {
    SimSettings s;
    s.gainDb = 0.0;
    s.delayMs = 0.0;
    s.filters.clear();
    s.distortion2 = 0.0;
    s.distortion3 = 0.0;
    s.noiseDb = -300.0;
    s.room = false;
    return s;
}

namespace {

std::string Lower(std::string_view s) {
    std::string r(s);
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char for bytes above 127.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Strips spaces and tabs only, and only at the ends: "  a b " gives b = 2 and e = 4, so three
// characters, "a b", are kept. Blank text gives an empty string.
std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Keeps empty parts: "a,,b" gives three and an empty string gives one. The result therefore has at
// least one element, which the filter parsing relies on when it reads parts[0].
std::vector<std::string> SplitCommas(std::string_view s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = s.find(',', start);
        parts.push_back(
            Trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

std::optional<SimFilterType> FilterType(const std::string& name) {
    const std::string n = Lower(name);
    if (n == "lowpass") return SimFilterType::LowPass;
    if (n == "highpass") return SimFilterType::HighPass;
    if (n == "peak") return SimFilterType::Peak;
    if (n == "lowshelf") return SimFilterType::LowShelf;
    if (n == "highshelf") return SimFilterType::HighShelf;
    return std::nullopt;
}

} // namespace

SimSettings ParseSimSettings(const SimKeyLookup& lookup, std::vector<std::string>* problems) {
    SimSettings s;
    auto problem = [&](std::string_view key, const std::string& value) {
        if (problems) problems->push_back("Simulator.ini: " + std::string(key) + "=" + value + " ignored");
    };
    // Both bounds are inclusive. An absent key is silent, while an unparsable or out-of-range
    // value is reported and leaves the target as it was, so the target must already hold its
    // default.
    auto number = [&](std::string_view key, double& target, double lo, double hi) {
        const auto raw = lookup(key);
        if (!raw) return;
        const auto v = ParseIniFloat(*raw);
        if (v && *v >= lo && *v <= hi)
            target = *v;
        else
            problem(key, *raw);
    };

    // The model has to be settled first because the default gain depends on it: 96000 gives -32
    // dB, 48000 gives -20 dB.
    if (const auto raw = lookup("Model")) {
        const auto v = ParseIniInteger(*raw);
        if (v && (*v == 48000 || *v == 96000))
            s.model = *v;
        else
            problem("Model", *raw);
    }
    s.gainDb = SimSettings::DefaultGainDb(s.model);
    number("Speed", s.speed, 0.01, 1000.0);
    number("Gain", s.gainDb, -200.0, 60.0);
    // Without a line (or with a rejected one) the gain is the model's default.
    s.gainIsModelDefault = true;
    // The range must match the one passed for "Gain" above, or the flag would disagree with the
    // stored gain. An accepted line counts as given even when it equals the model's default.
    if (const auto raw = lookup("Gain")) {
        const auto v = ParseIniFloat(*raw);
        s.gainIsModelDefault = !(v && *v >= -200.0 && *v <= 60.0);
    }
    number("Delay", s.delayMs, 0.0, 1000.0);
    number("Distortion2", s.distortion2, -10.0, 10.0);
    number("Distortion3", s.distortion3, -10.0, 10.0);
    number("Noise", s.noiseDb, -400.0, 0.0);
    if (const auto raw = lookup("NoiseSeed")) {
        const auto v = ParseIniInteger(*raw);
        if (v)
            s.noiseSeed = static_cast<std::uint32_t>(*v);
        else
            problem("NoiseSeed", *raw);
    }
    if (const auto raw = lookup("Room")) {
        const auto v = ParseIniInteger(*raw);
        if (v)
            s.room = *v != 0;
        else
            problem("Room", *raw);
    }
    if (const auto raw = lookup("RoomIR")) s.roomIr = Trim(*raw);
    if (const auto raw = lookup("MainChannel")) {
        const auto v = ParseIniInteger(*raw);
        if (v && (*v == 0 || *v == 1))
            s.mainChannel = *v;
        else
            problem("MainChannel", *raw);
    }
    if (const auto raw = lookup("OtherChannel")) {
        const std::string v = Lower(Trim(*raw));
        if (v == "copy")
            s.otherChannel = SimOtherChannel::Copy;
        else if (v == "silence")
            s.otherChannel = SimOtherChannel::Silence;
        else if (v == "played")
            s.otherChannel = SimOtherChannel::Played;
        else
            problem("OtherChannel", *raw);
    }
    // All or nothing: one tap that does not parse rejects the whole list, as dropping it would
    // shift the later taps. An empty value is accepted and means no taps.
    if (const auto raw = lookup("FIR")) {
        std::vector<double> taps;
        bool ok = true;
        if (!Trim(*raw).empty()) {
            for (const std::string& part : SplitCommas(*raw)) {
                const auto v = ParseIniFloat(part);
                if (!v)
                    ok = false;
                else
                    taps.push_back(*v);
            }
        }
        if (ok)
            s.fir = std::move(taps);
        else
            problem("FIR", *raw);
    }

    // Any FilterN key replaces the default sections; "none" (or an empty value) adds no section. A line
    // that is rejected counts as absent: its slot keeps the default section, and when every FilterN
    // line is rejected the defaults stay as they are.
    const std::vector<SimFilter> defaults = SimSettings::DefaultFilters();
    bool anyFilter = false;
    // One slot per key keeps the sections in key order and lets an empty slot stand for no
    // section.
    std::vector<std::optional<SimFilter>> slots(8);
    for (int i = 1; i <= 8; ++i) {
        const std::string key = "Filter" + std::to_string(i);
        const auto raw = lookup(key);
        if (!raw) continue;
        const std::string text = Trim(*raw);
        if (text.empty() || Lower(text) == "none") {
            anyFilter = true;
            continue;
        }
        const std::vector<std::string> parts = SplitCommas(text);
        SimFilter f;
        const auto type = FilterType(parts[0]);
        // The gain starts at 0 so that a three-part line is complete without it. Frequency and q
        // start empty, so a line with the wrong number of parts fails the test below.
        std::optional<double> freq, q, gain = 0.0;
        if (parts.size() >= 3 && parts.size() <= 4) {
            freq = ParseIniFloat(parts[1]);
            q = ParseIniFloat(parts[2]);
            if (parts.size() == 4) gain = ParseIniFloat(parts[3]);
        }
        if (!type || !freq || !q || !gain || *freq <= 0.0 || *q <= 0.0) {
            problem(key, *raw);
            // Only the first four slots have a default to fall back on. With a valid Filter1, a
            // rejected Filter2 and no other keys, the result is Filter1 followed by the default
            // peak at 1800 Hz.
            if (static_cast<size_t>(i) <= defaults.size())
                slots[static_cast<size_t>(i - 1)] = defaults[static_cast<size_t>(i - 1)];
            continue;
        }
        anyFilter = true;
        f.type = *type;
        f.freq = *freq;
        f.q = *q;
        f.gainDb = *gain;
        slots[static_cast<size_t>(i - 1)] = f;
    }
    if (anyFilter) {
        s.filters.clear();
        // Gaps close up here: Filter1 and Filter3 alone become sections 0 and 1.
        for (const auto& f : slots)
            if (f) s.filters.push_back(*f);
    }
    return s;
}

SimSettings LoadSimSettings(const std::filesystem::path& iniPath, std::vector<std::string>* problems) {
    const IniDocument doc = IniDocument::Load(iniPath);
    SimSettings s =
        ParseSimSettings([&](std::string_view key) { return doc.Value("Simulator", key); }, problems);
    if (!s.roomIr.empty()) {
        std::filesystem::path ir(s.roomIr);
        // For an ini file in /data, "room.wav" becomes /data/room.wav; an absolute path stays as
        // written.
        if (ir.is_relative()) s.roomIr = (iniPath.parent_path() / ir).string();
    }
    return s;
}

std::filesystem::path SimulatorIniPath() {
    std::string folder;
    GetPublicDataFolder(folder);
    // The name is appended without a separator, so the folder string has to end with one.
    return std::filesystem::path(folder + "Simulator.ini");
}

bool LoadSimImpulse(const std::filesystem::path& path, std::vector<double>& samples, int& sampleRate,
                    std::string* problem) {
    Track t;
    // A file without samples or with no positive rate is refused like an unreadable one. The
    // outputs are written only after this test, so they keep their old values on failure.
    if (!ReadWavFile(path.string(), t, 0.0, 0.0, problem) || t.Left.empty() || t.SampleRate <= 0)
        return false;
    samples.assign(t.Left.begin(), t.Left.end());
    sampleRate = t.SampleRate;
    return true;
}

} // namespace kel
