#pragma once
// TVoltScaleForm ("Alt Scale"): the level axis reads in acceleration, force or a unit of the user's
// instead of dBSPL. The choice sets the offset the input scale multiplies in (VoltScaleOffsetDB, with
// UseVoltScale) and the axis unit text; the main window then re-applies its choices and redraws.
//
// Window thread only.

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QRadioButton;
class QButtonGroup;
class QWidget;

namespace kel {

class TEditRealSpin;

inline constexpr double KgPerLb = 0.453592;

// The offset in dB of an item (0 Normal, 1 Acceleration, 2 Force, 3 Arbitrary) for the chain's
// reference, the accelerometer's sensitivity, the mass in kg and the arbitrary scale.
double VoltScaleOffsetFor(int item, double refDB, double accSens, double kg, double arbDB);

class TVoltScaleForm : public QDialog {
    Q_OBJECT
public:
    explicit TVoltScaleForm(QWidget* parent = nullptr);

    QButtonGroup* VSgroup = nullptr; // "Normal", "Acceleration", "Force", "Arbitrary"
    TEditRealSpin* ersAccel = nullptr;
    TEditRealSpin *ersLbs = nullptr, *ersKgs = nullptr;
    QWidget* pGeneral = nullptr;
    QLineEdit* edVertUnits = nullptr;
    TEditRealSpin* ersDbOffset = nullptr;

    // The unit text of the level axes the choice gives: "dBSPL", "dB[m/S2]", "dB[N]" or the user's text.
    std::string VertUnitsText = "dBSPL";
    // The main window takes VertUnitsText, re-applies its stimulus and FFT/RTA choices and axis titles
    // and redraws.
    std::function<void()> UnitsChanged;

    int ItemIndex() const;
    void SetItemIndex(int item);
    // Runs on every change of the choice, the units text, the scale, the weight or the sensitivity.
    void UnitChoice();
    void FormShow();
    // Writes the [Accel] keys (closing does this).
    void SaveSettings() const;
    void done(int r) override; // every way of closing ends here

protected:
    void showEvent(QShowEvent* e) override;

private:
    void LbsChanged(double lbs);
    void KgsChanged(double kg);
    bool arbSensStored_ = false;
    bool VoltScaleShown = false; // the first show is over (the window lives for the program's run)
};

} // namespace kel
