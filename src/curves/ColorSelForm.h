#pragma once
// The properties dialog of one overlay curve: colour, visibility, level offset, phase delay, polarity,
// measurement angle, frequency range, phase display and smoothing of a frequency-response overlay, or
// colour and visibility of an energy-time overlay. It is modeless and acts on the chart at once: each
// control writes the slot's value in the store and asks its owner to redraw the slot; OK and hiding
// commit the rest. Window thread only.

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace kel {

class AddedCurveStore;
class TEditRealSpin;

// What the dialog needs of its owner.
struct ColorFormLinks {
    AddedCurveStore* Store = nullptr;
    std::array<std::int32_t, 10> Palette{};
    std::function<std::int32_t()> CurrentCurveColor;
    std::function<void()> NextCurveColor;
    // Redraws one slot from the store (frequency-response or energy-time table).
    std::function<void(int Slot)> RedrawSlot;
    std::function<void(int Slot)> RedrawEtcSlot;
    // The chart backgrounds the colour sample sits on.
    std::function<std::int32_t()> FrBackground;
    std::function<std::int32_t()> EtcBackground;
    // Opens the smoothing choice at a width (modal).
    std::function<void(double Width)> ShowSmoothing;
    // The main window's "Thick traces" command.
    std::function<void()> ToggleThickTraces;
    // True while the program shuts down: hiding then commits nothing.
    std::function<bool()> Closing;
    // The save commands of the dialog.
    std::function<void(int Slot)> SaveModified;
    std::function<void(int Slot)> SaveSpliced;
    std::function<void()> Help;
};

class TColorForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorForm(ColorFormLinks Links, QWidget* parent = nullptr);

    // Controls, named as the dialog's code reaches them.
    std::array<QToolButton*, 10> ColorButtons{};
    QPushButton* BitBtn1 = nullptr; // "other colors"
    QWidget* Panel2 = nullptr;      // colour sample: three bars of 3, 6 and 10 pixels
    QLabel* Label1 = nullptr;       // "apply gain of"
    TEditRealSpin* ersOffset = nullptr;
    QLabel* Label2 = nullptr; // "from"
    TEditRealSpin* ersMinFreq = nullptr;
    QLabel* Label3 = nullptr; // "to"
    TEditRealSpin* ersMaxFreq = nullptr;
    QCheckBox* cbAllFreqs = nullptr;
    QLabel* Label4 = nullptr; // "assign meas angle"
    TEditRealSpin* ersOrder = nullptr;
    QCheckBox* cbInferFromName = nullptr;
    QCheckBox* cbShowCurve = nullptr;
    QCheckBox* cbShowPhase = nullptr;
    QLabel* lbPhaseIsZero = nullptr;
    QLabel* LabelDelay = nullptr;
    TEditRealSpin* ersDelay = nullptr;
    QCheckBox* cbInvPol = nullptr;
    QPushButton* btnSmooth = nullptr;
    QPushButton* btnSaveMod = nullptr;
    QPushButton* btnSaveSpliced = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnOK = nullptr;

    // The slot being edited, -1 when none.
    int Slot = -1;
    bool EtcMode() const { return etcMode_; }
    std::int32_t CurveColor() const { return curveColor_; }
    QString CurveName;

    void SetEtcMode(bool Value);
    void SetCurveColor(std::int32_t Color);
    // The colours of the ten buttons (the last one follows the chart background).
    void SetPalette(const std::array<std::int32_t, 10>& Palette);
    // The colour proposed for a new curve (no slot written yet).
    void ProposeColor(std::int32_t Color) { curveColor_ = Color; }
    void SetMinFreq(double F);
    void SetMaxFreq(double F);
    double GetMinFreq() const { return minFreq_; }
    double GetMaxFreq() const { return maxFreq_; }
    bool HasNonZeroPhase(int Slot) const;
    // Stores the smoothing width of the slot and recomputes it.
    void SetCurveSmoothing(double Width);

    // The show-time set-up (also run alone for a curve confirmed without showing the dialog).
    void FormShow();
    void btnOKClick();
    void cbInferFromNameClick();

    // The angle a curve name ends with: the trailing run of digits and "." with an optional sign; none
    // when the name holds no digit or the run is not a number.
    static std::optional<double> AngleFromName(const QString& Name);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QHBoxLayout* BuildColourRow();
    QGridLayout* BuildCurveGrid();
    QHBoxLayout* BuildButtonRow();
    void ConnectEdits();
    void ConnectButtons();
    void FormHide();
    void cbShowCurveClick();
    void RangeChanged();
    void UpdateSample();
    void Redraw();

    ColorFormLinks links_;
    bool etcMode_ = false;
    bool placed_ = false;
    bool showCurveWired_ = true;
    std::int32_t curveColor_ = 0;
    double minFreq_ = 1.0, maxFreq_ = 40000.0;
};

} // namespace kel
