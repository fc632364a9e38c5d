#pragma once
// The play level window ("Soundcard Play Adjust"): the level the stimulus plays at, the one play switch
// every window routes through (SyncSoundcardPlay keeps every "Play sound from soundcard" box, the main
// menu's entry and the output mute in step), the 55 Hz test tone, and the speaker compression test: a
// stepped series of frequency-response captures at rising drive levels saved as a set of curve files.
//
// The rules live in engine/devices/PlayLevel.h, the file set in io/CompressionFileSet.h; this window
// shows them. What it needs of the main window and of the curves comes as the links below, which the
// main window fills when it makes the window. Window thread only.

#include "engine/Clock.h"
#include "engine/devices/PlayLevel.h"
#include "io/CompressionFileSet.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kel {

class FeatureHost;
class TEditRealSpin;
class TOptoBoxForm;
struct PowerSetupEntry;
struct LiveUpdateInfo;

// What the play level window needs of the main window and of the curve overlays.
struct PlayLevelLinks {
    QAction* PlaySoundcard1 = nullptr; // "PLAY from Soundcard (now off)" / "Mute the Soundcard"
    QAction* mnCompression = nullptr;  // "    >Compression Test" (checked while the view is on)
    std::function<std::string()> AutoIncFolder;
    std::function<int()> FRStimulus; // 0 pseudo noise, 1 sweep
    // The added curves: how many are loaded, remove them all without asking, load a set's members
    // (the path prefix "<folder>/<base>_").
    std::function<int()> AddedCurveCount;
    std::function<void()> RemoveAllAddedCurves;
    std::function<void(const std::string& prefix)> LoadSetAsAddedCurves;
    // The level-compression map of CurrentSet (shown after a run and after a set was picked), and its
    // end when the compression view is switched off.
    std::function<void()> ShowCompressionView;
    std::function<void()> HideCompressionView;
    // The driver window's impulse view and window stop following the time of flight (a compression
    // run keeps one window over all its levels).
    std::function<void()> StopTofTracking;
    // Dialogs (the defaults show the real ones): a folder, a member file of a set, the warning.
    std::function<QString(const QString& start)> ChooseFolder;
    std::function<QString(const QString& folder)> ChooseSetFile;
    std::function<void()> RunWarning;
};

inline constexpr const char* MuteCaption = "Mute the Soundcard";
inline constexpr const char* PlayOffCaption = "Play from Soundcard (now off)";
inline constexpr const char* RemoveAddedCurvesText = "There are existing Added Curves loaded -- \r\nThey "
                                                     "need to be removed to make room\r\nIs it OK to remove "
                                                     "them?";
inline constexpr const char* PowerNotConfiguredLabel = "Power NOT Configured\r\n__ Vrms\r\n__ Watts";

class TPlayLevelForm : public QWidget {
    Q_OBJECT
public:
    TPlayLevelForm(FeatureHost& host, const Clock& clock, PlayLevelLinks links, QWidget* parent = nullptr);
    ~TPlayLevelForm() override;

    // Controls.
    TEditRealSpin* ERSPlayLevel = nullptr;
    QPushButton* btnZero = nullptr;   // "to Max"
    QPushButton* ToMinus20 = nullptr; // "to -20dB"
    QCheckBox* cbEnable = nullptr;    // "Play sound from soundcard"
    QPushButton* btnTone55Hz = nullptr;
    QGroupBox* pnCompTest = nullptr;
    TEditRealSpin* ersStartDb = nullptr;
    TEditRealSpin* ersStepDb = nullptr;
    QLineEdit* edBaseName = nullptr;
    QLabel* stDir = nullptr;
    QPushButton* btnSelDir = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnHalt = nullptr;
    QPushButton* Compplot = nullptr;
    QPushButton* btnConfigPwr = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* Label8 = nullptr;
    QGroupBox* pnSweepFrqRange = nullptr;
    QCheckBox* cbFullBand = nullptr;
    TEditRealSpin* ersStartFreq = nullptr;
    TEditRealSpin* ersStopFreq = nullptr;

    TOptoBoxForm* OptoBox() const { return opto_; }
    PlayLevelLinks& Links() { return links_; }

    bool PowerConfigured = false;
    bool Activated = false;
    // The compression view is on (the "Compression Test" menu entry).
    bool CompressionTestActive = false;
    // The run and the set last measured or loaded.
    CompressionRun Run;
    CompressionFileSet CurrentSet;
    bool HaveSet = false;

    // Another window's "Play sound from soundcard" box: it follows the play switch from now on.
    void RegisterPlayBox(QCheckBox* box);
    // Makes the program agree with PlayEnabled and PlayPaused; returns SoundcardPlaying.
    bool SyncSoundcardPlay(bool force);
    // Reads the controls into the settings and fits the window to the page. Changed: the control that
    // changed (null: none).
    void ApplySettings(QObject* changed);
    void ShowCompressionView();

    void PlayLevelChanged();
    void cbEnableClick();
    void btnTone55HzClick(bool withSender = true);
    void LevelEditorChanged();
    void edBaseNameChange();
    void btnSelDirClick();
    void btnStartClick();
    void btnHaltClick(bool byButton = true);
    void CompplotClick();
    void btnConfigPwrClick();
    void btnCancelClick();
    // The output path's message (WM_APP+0x74): the level playing now.
    void ComprLevelMessage();
    // The live update's hand-off of the run's captures.
    void LiveUpdate(const LiveUpdateInfo& info);
    // "    >Compression Test", "    >Soundcard Output", "       >Set Sweep Power" and the play entry of
    // the main menu.
    void mnCompressionClick();
    void menuPlayLevelClick();
    void mSpkrPowerClick();
    // The set-up needs the output running: "Run" when paused, the paused result held.
    void RunForPowerSetup();
    // The power set-up's cancel: the play switch and the run or pause as the set-up found them, and the
    // result on show as it was when the set-up opened.
    void GiveBackPlayState(const PowerSetupEntry& entry);
    // The power set-up is done: new results are shown again.
    void EndPowerSetup();
    void PlaySoundcard1Click();
    // The run is going (START pressed and not halted or ended).
    bool Running() const { return running_; }
    // The daily warning is due (read from "Kelvora.ini"), and what "Ok, I Understand." writes.
    bool WarningDue() const;
    void AcknowledgeWarning();
    // Now in days since 1899-12-30, from the window's clock.
    double NowDays() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Build();
    void StopForHide();
    void CompressionViewOff();
    void WriteComprDir();
    void FinishRun();
    // Says so when Set has too few levels for the map (the set is then not taken).
    bool TooFewLevelsForAMap(const CompressionFileSet& Set);
    FeatureHost& host_;
    const Clock& clock_;
    Clock::TimePoint clockBase_;
    double daysBase_ = 0.0;
    PlayLevelLinks links_;
    TOptoBoxForm* opto_ = nullptr;
    std::vector<QPointer<QCheckBox>> playBoxes_;
    bool running_ = false;
    bool closing_ = false;
};

} // namespace kel
