#pragma once
// The signal generator window ("signal generator"): two tones that the output plays on the spectrum
// and oscilloscope pages while neither the 55 Hz tone nor a tone set takes the output. Tone 1 is a
// sine or a band-limited square, tone 2 a sine at a level relative to tone 1. Each control writes its
// setting into the session's generator at once; the output path reads them per buffer.
//
// Window thread only.

#include <QWidget>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace kel {

class FeatureHost;
class TEditRealSpin;
class TPlayLevelForm;

class TGeneratorForm : public QWidget {
    Q_OBJECT
public:
    // playLevel: the play switch the window's "Play sound from soundcard" box goes through (null: the
    // box does nothing).
    TGeneratorForm(FeatureHost& host, TPlayLevelForm* playLevel, QWidget* parent = nullptr);

    QCheckBox* cbEnableTone1 = nullptr; // "enabled" in "Tone 1"
    QRadioButton* rbSine = nullptr;     // rgTone1Type: "Sine"
    QRadioButton* rbSquare = nullptr;   // rgTone1Type: "Square"
    TEditRealSpin* ersTone1Freq = nullptr;
    QCheckBox* cbEnableTone2 = nullptr; // "enabled" in "Tone 2 (sine)"
    TEditRealSpin* ersTone2Freq = nullptr;
    TEditRealSpin* ersTone2Level = nullptr; // "relative level", dB
    QCheckBox* cbEnable = nullptr;          // "Play sound from soundcard"
    QPushButton* btnClose = nullptr;        // "Hide"

    // The frequency entries' upper limit follows the rate (20000 Hz x RateFactor); a tone above it is
    // brought down to it.
    void ApplyRateLimit();
    // Both tones off (the tone-set mode takes the output).
    void SwitchTonesOff();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    void Tone1FreqChanged();
    void Tone2FreqChanged();
    FeatureHost& host_;
    TPlayLevelForm* playLevel_;
    bool activated_ = false;
};

} // namespace kel
