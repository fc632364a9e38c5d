#pragma once
// The photo-sync board production test: a factory window that plays a 1 kHz test tone to set the
// board's level, or sweeps at two levels (0.25 dB apart) chosen by hand or alternating with every sweep,
// and judges the photo pulse the board returns against a threshold. Its settings are "PST.txt" in the
// public data folder. While it is open the main window is hidden; closing it ends the program.
//
// The rules live in engine/devices/DriverAccessories.h. Window thread only.

#include "engine/devices/DriverAccessories.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace kel {

class FeatureHost;
class TEditRealSpin;
struct EngineMessage;

// What the test needs of the main window.
struct PSTLinks {
    std::function<void()> PhotosyncOn;           // PhotosyncEnabled := True and the main photo-sync click
    std::function<void()> HideMainWindow;        // the main window goes out of sight
    std::function<void()> EndProgram;            // closing the test ends the program
    std::function<void(bool)> SyncSoundcardPlay; // the play switch (forced or not)
    std::function<void(bool)> SetMute;           // the output's mute (true: muted)
};

inline constexpr const char* PSTCaption = "Photosync Board Production Test and Adjustment";

class TPSTform : public QWidget {
    Q_OBJECT
public:
    TPSTform(FeatureHost& host, PSTLinks links, QWidget* parent = nullptr);
    ~TPSTform() override;

    TEditRealSpin* ersToneLevel = nullptr;
    QSpinBox* seThresh = nullptr;
    QGroupBox* rgFunction = nullptr; // "Signal"
    QRadioButton* rbFunction[3] = {};
    QWidget* pTone = nullptr;      // the tone level's panel
    QWidget* pSweep = nullptr;     // the sweep panel
    QPushButton* pRed = nullptr;   // "High Sweep"
    QPushButton* pGreen = nullptr; // "Low Sweep"
    QLabel* pPhotoLevel = nullptr;
    QLabel* Label2 = nullptr;            // "last intensity = "
    QCheckBox* cbEnableSignal = nullptr; // "Enable Signal"
    QTimer* tColorDelay = nullptr;
    QTimer* tReadPhotoIntensity = nullptr;

    PSTGains Gains;
    bool PSTNextHigh = false;
    bool Activated = false;

    int Function() const;
    void SetFunction(int f);
    void rgFunctionClick();
    void ToneLevelChanged();
    void ThreshChanged();
    void SelectSweep(bool high);
    void tColorDelayTimer();
    void tReadPhotoIntensityTimer();
    void cbEnableSignalClick();
    // WM_APP+0x7B from the output path: a new sweep starts, high when LParam > 0.
    void NextSweepMessage(const EngineMessage& m);
    // The photo pulse level the last frequency-response pass measured (-1: it found none); nothing when
    // that pass began before the window opened or the signal last came on.
    std::function<std::optional<double>()> PulseLevel;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The panel without a verdict ("--") and without a value.
    void ShowNoVerdict();

    FeatureHost& host_;
    PSTLinks links_;
    bool shownOnce_ = false;
    bool reading_ = false;
    bool signalOn_ = false;
    // The first captured frame (CaptureState::FramesCaptured) a judged pulse's capture may begin at.
    std::int64_t freshFrom_ = 0;
};

} // namespace kel
