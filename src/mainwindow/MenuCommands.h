#pragma once
// The option commands of the main window's configuration menu that carry their own decisions (the
// playback device, the user identifier, the impulse-response shift, the frequency-split factors, the
// polarity switches, the sound tools) and the hidden production and debug entries: the access-code
// prompt behind Shift+Alt on the pause button, the debug item and the photo-sync debug switch.
//
// The modal steps (text entry, number entry, device choice, messages) are members that tests replace.

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QPushButton;

namespace kel {

class TEasyAnalyzerForm;
class TEditRealSpin;
class THideStuffForm;

// Marks a menu entry whose window is not built yet (kUnbuiltEntry).
void MarkUnbuilt(QAction* entry);

// What an access code opens or switches.
enum class AccessCode { None, PhotoSyncTest, AltUnits, Debug, HighPass, RawHeader, CalStation };
// The code typed into the prompt: blanks and tabs around it are dropped, the rest compares exactly
// (letter case counts).
AccessCode MatchAccessCode(const QString& typed);
// The codes in the order they are tried.
struct AccessCodeEntry {
    const char* code;
    AccessCode action;
};
const std::vector<AccessCodeEntry>& AccessCodes();

// The frequency-split and low-pass factors of the frequency-dependent window are stored five times the
// shown multiplier.
inline constexpr double kFMFactorScale = 5.0;
// The impulse-response shift entry shows at most this many milliseconds.
inline constexpr int kMaxIRShiftShown = 13;

class TMenuCommands : public QObject {
    Q_OBJECT
public:
    explicit TMenuCommands(TEasyAnalyzerForm& form);

    // --- seams for the modal steps ---
    // Text entry: instruction and initial text; answers the closing result (1 = OK) and the text.
    std::function<std::pair<int, QString>(const QString& instruction, const QString& text)> AskText;
    // Number entry: caption, unit, value, minimum, maximum, step, whole numbers only; answers the value
    // the dialog held when it closed.
    std::function<double(const QString& caption, const QString& unit, double value, double min, double max,
                         double step, bool wholeNumbers)>
        AskNumber;
    // The playback selector: the device names and the current name; answers the chosen index, -1 none.
    std::function<int(const std::vector<std::string>& names, const std::string& current)> ChoosePlayDevice;
    // The playback devices as the wave-stream layer lists them now.
    std::function<std::vector<std::string>()> ListPlayDevices;
    std::function<void(const QString&)> Tell;
    // The sound tools of the system; true when they opened.
    std::function<bool()> OpenSoundsPanel;

    // --- commands ---
    void Playbacksoundcard1Click();
    void userID1Click();
    void mIRshiftClick();
    void FMSplitClick(QAction* sender);
    void InvertPolarityClick(QAction* sender);
    void mnPBMixerClick();
    void AudioSettings1Click();
    void DEBUG1Click();
    // Shift and Alt held: ask for a production code and act on it.
    void sbPauseMouseDown(Qt::KeyboardModifiers mods);
    void RunAccessCode(AccessCode code);
    // Shift and Alt on the smoothing label: the photo-sync deconvolution debug switch.
    void Label4MouseDown(Qt::KeyboardModifiers mods);

    // The debug test controls, kept out of sight on the hide-stuff window: the test button (its click,
    // also run by the test timer, does nothing) and the test spin, whose dot buttons step it by 1 within
    // 0..65536.
    void TestButtonClick() {}
    void ersTESTDotSpin(bool up);
    THideStuffForm* HideStuffForm = nullptr;
    QPushButton* TestButton = nullptr;
    TEditRealSpin* ersTEST = nullptr;

    // The playback device in use (the name the selector shows).
    const std::string& CurrentPlayDevice() const { return currentPlayDevice_; }

    // While set, the curve writers keep the stored first line as header without their prefix (a
    // factory switch; window thread only).
    bool RawHeaderMode = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TEasyAnalyzerForm& form_;
    std::string currentPlayDevice_;
};

TMenuCommands* InstallMenuCommands(TEasyAnalyzerForm& form);

} // namespace kel
