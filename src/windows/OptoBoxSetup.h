#pragma once
// The amplifier power set-up ("Adjust Amplifier Volume Gain for Power Level"): the user enters the
// maximum power and the load, plays a sweep at the level that gives that power when the amplifier's
// volume is set right, and sets the amplifier until its meter reads the voltage shown. Done hands the
// power to the play level window, whose compression test then drives up to it. Its un-mute timer also
// switches play on after a short pause for the other windows (tag 1 starts a compression run).
//
// Window thread only.

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kel {

class TEditRealSpin;
class TPlayLevelForm;

// The pause between a play request and the output playing, so a click of the box is not heard.
inline constexpr int UnMuteDelayMs = 250;
inline constexpr const char* EnableOutputNowText = "Enable soundcard output now?";

// What the play level window found when it opened the set-up; cancel gives it back.
struct PowerSetupEntry {
    bool PlayEnabled = false;     // the program's play switch
    bool Running = true;          // the measurement ran (not paused)
    bool CompressionView = false; // the play level window showed its compression panel
};

class TOptoBoxForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptoBoxForm(TPlayLevelForm& playLevel, QWidget* parent = nullptr);

    TEditRealSpin* ersWatts = nullptr;
    QRadioButton *rb8ohm = nullptr, *rb4ohm = nullptr;
    QRadioButton *rb141 = nullptr, *rb283 = nullptr;
    TEditRealSpin* ersDbTrim = nullptr; // "Drive Trim Control Setting"
    QLabel* lbVoltage = nullptr;
    QCheckBox* cbUse55 = nullptr; // "use 55Hz tone"
    QPushButton* btnPlaySweep = nullptr;
    QPushButton* btnDone = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSCset = nullptr;
    QTimer* UnMuteTimer = nullptr;
    int UnMuteTag = 0;

    // The play level window's "Full Band" state and play level while the set-up runs.
    bool SavedFullBand = false;
    double SavedPlayLevel = 0.0;
    bool Configuring = false;
    // Set while a set-up opened by the play level window is up; Done and cancel clear it.
    std::optional<PowerSetupEntry> OpenedWith;
    bool SweepPlaying = false;
    double SweepLevelDB = -100.0;
    // Opens the sound-card settings of the main window (null: the button does nothing).
    std::function<void()> OpenSoundcardSettings;
    // The modal loop (the default runs exec()); a test replaces it.
    std::function<void(TOptoBoxForm&)> RunModal;

    double Watts() const;
    int Ohms() const;
    // The voltage text shown for the entered power.
    void PowerChanged();
    void btnPlaySweepClick();
    void btnDoneClick();
    void btnCancelClick();
    // Starts the un-mute timer; tag 1 starts a compression run when it fires.
    void StartUnMute(int tag);
    void StopUnMute();
    void UnMuteTimerTimer();
    // "Set Sweep Power" / "Configure Power": the box opens modally for the power set-up.
    void ShowForSetup();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void reject() override { btnCancelClick(); }

private:
    void StopSweep();
    TPlayLevelForm& play_;
    bool shownOnce_ = false;
};

} // namespace kel
