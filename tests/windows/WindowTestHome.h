#pragma once
// A fresh public data folder and the program's calibration and device state at their start values,
// with the message boxes and the reported messages recorded, for each window test.

#include "engine/devices/MicCalibration.h"
#include "io/DataMathText.h"
#include "support/EngineState.h"
#include "support/RecordingReporter.h"
#include "widgets/TestPrompter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kel::test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Number text with "." whatever the locale the window tests run under.
inline std::string Fixed6(double v) {
    std::string s;
    FloatToStrFixedDot(6, s, v);
    return s;
}

// A valid calibration file of `points` data lines after its header.
inline std::string KvmText(int points, double sensDB = -3.2) {
    std::string s = "\"Sens Factor = " + Fixed6(sensDB) + "dB, SERNO: x\"\r\n";
    double f = 10.0;
    for (int i = 0; i < points; ++i, f *= 1.12) s += Fixed6(f) + "\t" + Fixed6(0.1 * (i % 7)) + "\r\n";
    return s;
}

class WindowTestHome : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMicState();
        // The pink-noise stimulus is not what these tests look at.
        CalibrationHooks hooks;
        hooks.ReloadPinkNoise = [] {};
        hooks.DividePinkNoiseSpectra = [] {};
        SetCalibrationHooks(hooks);
        const char* old = std::getenv("XDG_DATA_HOME");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        home = fs::temp_directory_path() / ("kel_win_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / "elsewhere");
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        folder = (home / "Kelvora").string() + "/";
        fs::create_directories(folder);
        elsewhere = (home / "elsewhere").string() + "/";
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(home);
        ResetMicState();
    }
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Ini() const { return folder + "Kelvora.ini"; }
    std::vector<QString> BoxTexts() const {
        std::vector<QString> t;
        for (const auto& b : prompter.boxes) t.push_back(b.text);
        return t;
    }

    fs::path home;
    std::string folder;    // the public data folder, with its "/"
    std::string elsewhere; // a folder outside it, with its "/"
    RecordingPrompter prompter;
    RecordingReporter reporter;

private:
    std::optional<std::string> saved_;
};

} // namespace kel::test
