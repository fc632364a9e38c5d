#pragma once
// The tone-set window ("Spectral Contamination"): chooses the multitone that plays while the spectrum
// leaves its tones out, so that what remains is the contamination (distortion and noise between the
// tones). A set is one of the four built-in sets (a WAV table and its tone list, played from the
// table) or a computer-generated multitone (played by the synthesiser); either way the tones played
// are the tones left out.
//
// Window thread only.

#include <QWidget>

#include <array>
#include <functional>
#include <random>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kel {

class FeatureHost;
class TEditRealSpin;
class TPlayLevelForm;

class TfrmTonesSel : public QWidget {
    Q_OBJECT
public:
    // playLevel: the play switch and the un-mute timer the play box goes through (null: the box only
    // mutes).
    TfrmTonesSel(FeatureHost& host, TPlayLevelForm* playLevel, QWidget* parent = nullptr);

    QGroupBox* gbToneSetFiles = nullptr; // "Tone Set Files"
    QRadioButton* rb100to10k40Pink = nullptr;
    QRadioButton* rb100to10k40White = nullptr;
    QRadioButton* rb30to15k20Pink = nullptr;
    QRadioButton* rb30to15k20White = nullptr;
    QGroupBox* rgToneSel = nullptr; // "Tone Selection"
    QRadioButton *rbBuiltIn = nullptr, *rbComputer = nullptr;
    QGroupBox* gbGenerator = nullptr;
    QSpinBox* speMTnumTones = nullptr;                  // "Number of Tones"
    TEditRealSpin* ersMTlowF = nullptr;                 // "from"
    TEditRealSpin* ersMThiF = nullptr;                  // "to"
    QRadioButton *rbPink = nullptr, *rbWhite = nullptr; // rgPinkWhite
    QPushButton* btnApplyCGT = nullptr;                 // "Apply"
    QLabel* stRateAlign = nullptr;                      // "rate align "
    TEditRealSpin* ersSRppm = nullptr;
    TEditRealSpin* ersExclBW = nullptr; // "Exclusion BW"
    QCheckBox* cbExcWin = nullptr;      // "Use Windowing"
    QCheckBox* cbEnable = nullptr;      // "Play sound from soundcard"
    QPushButton* btnOk = nullptr;

    // The set chosen among the built-in ones.
    std::string ToneSetName = "100to10k40Pink";
    bool ToneWindowing = true;
    // Gives the main window's spectrum controls back when the window is closed (Ok or the frame).
    std::function<void()> RestoreSpectrumControls;
    // The random phases of the computer-generated tones.
    std::mt19937 Rng{std::random_device{}()};

    // A set button: that set is loaded. A set that cannot be loaded leaves the set in use playing and
    // checked (the buttons always show the set in use).
    void SetButtonClick(QRadioButton* button);
    // rgToneSel: the play box off, and "Computer Generated" runs Apply (the built-in choice reloads
    // the chosen set, so the tones played stay the tones left out).
    void rgToneSelClick();
    // The set the choice names made the set in use, the play box left as it is (the spectral
    // contamination mode starting with the sound as the operator had it).
    void LoadChosenSet();
    // Generates the multitone from the generator controls and makes it the set in use.
    void btnApplyCGTClick();
    void cbExcWinClick();
    void ersSRppmChange();
    void cbEnableClick();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Build();
    void GeneratorChanged();
    void ShowRateAlign();
    // The generator's band ends at ToneFreqLimit of the current rate.
    void ApplyRateLimit();
    // LoadToneSet, then the buttons show the set in use (the new one, or the one that stays).
    bool LoadBuiltInSet(const std::string& name);
    void ShowSetInUse();
    // The set buttons in the order of BuiltInToneSets.
    std::array<QRadioButton*, 4> SetButtons() const;
    TPlayLevelForm* playLevel_;
    bool closing_ = false;
    std::string setInUse_;        // the built-in set last loaded, "" before any
    bool generatedInUse_ = false; // the computer-generated tones play
};

} // namespace kel
