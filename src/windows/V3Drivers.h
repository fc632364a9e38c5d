#pragma once
// The driver-measurement window ("Driver measurement: Time and Level Control"): photo-sync timing (the
// time of flight from the photo-sync reference pulse to the microphone, the main curve's phase delay
// taken from it by the chosen policy, the impulse view and its window following it) and the sensitivity
// display (the main curve in dBSPL at 2.83 V and 1 m from the microphone distance and the drive level).
//
// The rules live in engine/devices/DriverAccessories.h; the main window's buttons, its phase-delay entry
// and its few other controls come as the links below, which the main window fills when it makes the
// window; the photo-sync branch of every live update runs from FeatureHost::OnLiveUpdate. Window thread
// only.

#include "engine/devices/DriverAccessories.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kel {

class FeatureHost;
class TEditRealSpin;
struct LiveUpdateInfo;

// What the window needs of the main window.
struct DriverLinks {
    QPushButton* btnPhotosync = nullptr; // the frequency-response page's
    QPushButton* btnDbSens = nullptr;    // the frequency-response page's
    QPushButton* btnDbSensHD = nullptr;  // the distortion page's
    QProgressBar* pbPhotosnc = nullptr;  // the photo-sync level bar beside btnPhotosync
    TEditRealSpin* ersDelay = nullptr;   // the main curve's phase delay (s)
    QRadioButton *rbAll = nullptr, *rbBlended = nullptr;
    QWidget* pSynchPol = nullptr;              // the sync polarity panel of the impulse view
    std::function<QLabel*()> SyncLabel;        // lbSynch (built with the live views)
    std::function<int()> MeasMode;             // the page shown
    std::function<int()> FRStimulus;           // 0 pseudo noise, 1 sweep
    std::function<void(double)> SetSensOffset; // SensOffsetDB; MainOffset follows, the curve redrawn
    std::function<void()> Refresh;             // the main window redraws its live curves
    std::function<void()> SaveSettings;        // the photo-sync switch into "Kelvora.ini"
    std::function<bool()> SplashShowing;       // the start-up splash still shows
};

inline constexpr const char* DriverWindowCaption = "Driver measurement: Time and Level Control";
inline constexpr const char* PhotosyncOffCaption = "photosync is -OFF-";
inline constexpr const char* PhotosyncOnCaption = "photosync mode";
inline constexpr const char* DbSensOffCaption = "dB Sensitivity -DISABLED-";
inline constexpr const char* DbSensOnCaption = "dB Sensitivity mode";
inline constexpr const char* DbSensAxisTitle = "dBSPL @ 2.83V,1m";
inline constexpr const char* TrueDelayTitle = " Impulse Response  -- true delay [msec]";
inline constexpr const char* PeakDelayTitle = " Impulse Response  -- delay from peak [msec]";

class TV3DrvForm : public QWidget {
    Q_OBJECT
public:
    TV3DrvForm(FeatureHost& host, DriverLinks links, QWidget* parent = nullptr);

    TEditRealSpin* ersBaffDistCm = nullptr;
    TEditRealSpin* ersBaffDistInches = nullptr;
    QLabel* lbDistance = nullptr;
    QLabel* lbDrive = nullptr; // "Nominal speaker drive level:"
    TEditRealSpin* ersDriveVrms = nullptr;
    QWidget* pnPhotosync = nullptr;  // the photo-sync part below the distance and the drive
    QGroupBox* rgAdjPhase = nullptr; // "   Auto Adjust phase Delay to: "
    QRadioButton* rbAdjPhase[4] = {};
    QCheckBox* cbRangeTracks = nullptr;    // "IR display tracks time-of-flight"
    QCheckBox* cbStartWinTracks = nullptr; // "IR window edges track time-of-flight"
    QLabel *lbTOFms = nullptr, *lbTOFinches = nullptr, *lbTOFcm = nullptr;
    QTimer* Ticker = nullptr; // the mode display follows the photo-sync state

    double MicDistance = 1.0; // m
    bool DbSensMode = false;
    double SensOffsetDB = 0.0;
    bool PhaseDelayDirty = false;
    TofTracking Tof;

    int AdjPhaseIndex() const;
    void SetAdjPhaseIndex(int item);
    // Photo-sync is possible and on: the 96 kHz model, the frequency-response page, the sweep, the switch.
    bool PhotosyncActive() const;
    // The phase-delay policy in force (-1 without photo-sync; the main window's delay entry is enabled
    // then).
    int GetPhaseDelayMode();
    // The main window's buttons. WithSender: clicked (the switch toggles); without: only the display
    // follows.
    void btnPhotosyncClick(bool withSender);
    void btnDbSensClick(bool withSender);
    // Captions, titles and visibility for the photo-sync state; unless Force, nothing when the state has
    // not changed since the last call.
    void ModeDisplay(bool Force);
    // The photo-sync branch of a live update of the frequency-response page.
    void LiveUpdate(const LiveUpdateInfo& info);
    void rgAdjPhaseClick();
    // The impulse view and the window edges no longer follow the time of flight (both boxes unticked).
    void StopTofTracking();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void DistanceChanged(bool fromCm);
    void DriveChanged();
    void ApplySensitivity();
    void ShowOrHide();
    FeatureHost& host_;
    DriverLinks links_;
    bool shownOnce_ = false;
    int lastActive_ = -1; // the state ModeDisplay last showed (-1: none yet)
    bool mirroring_ = false;
    QString savedAxisTitle_;
};

} // namespace kel
