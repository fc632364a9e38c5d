#pragma once
// The stimulus recorder ("Setup WAV file recording"): records what the program plays, sample for
// sample, for a chosen time, and writes it as a stereo 16-bit WAV file (the chosen channel, or both,
// carry the samples; the other holds zeros). The output path appends into a buffer reserved at Start
// for the whole length; its done message (WavRecordingDone) has the file written.
//
// Window thread only.

#include <QWidget>

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kel {

class FeatureHost;
class TEditRealSpin;

inline constexpr const char* RecordIdleText = "Record Play output to WAV files";
inline constexpr const char* RecordingText = "*** Recording WAV file ***";
inline constexpr const char* WavSaveCancelledText = "WAV save cancelled";
inline constexpr const char* WavNotCreatedText = "WAV file was not created, something went wrong";
inline constexpr const char* WavWriteFailedText = "WAV file was not created, something went wrong!";

class TfrmMakeWAVs : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMakeWAVs(FeatureHost& host, QWidget* parent = nullptr);
    ~TfrmMakeWAVs() override;

    QLabel* StaticText1 = nullptr;
    QWidget* Panel1 = nullptr;
    QGroupBox* rgChannelsToRec = nullptr; // "Record To Channel"
    QRadioButton *rbLeft = nullptr, *rbRight = nullptr, *rbBoth = nullptr;
    TEditRealSpin* ersMinutes = nullptr;
    TEditRealSpin* ersSeconds = nullptr;
    QPushButton* btnSelectFile = nullptr; // "Filename to Save"
    QPushButton* btnStart = nullptr;
    QPushButton* btnEnd = nullptr; // "Finish"
    QPushButton* btnCancel = nullptr;

    // The save dialog (the default shows the real one); an empty answer chooses nothing.
    std::function<QString()> ChooseFile;

    std::string WavRecFileName;
    int WavRecRate = 0;

    void btnSelectFileClick();
    void btnStartClick();
    void btnEndClick();
    // byUser: the cancel button or the end of a write; false: from elsewhere (a device change), which
    // says so.
    void btnCancelClick(bool byUser = true);
    // The output path's done message: writes the file.
    void WriteRecording();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Build();
    bool shownOnce_ = false;
};

} // namespace kel
