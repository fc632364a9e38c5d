#pragma once
// "Save Average Curve: options": how the average is written, shifted to 0 dB at a chosen frequency
// and, for an equalization target, inverted. Shown modally by the save command of the average.
//
// Window thread only.

#include "io/ExportLayouts.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kel {

class TEditRealSpin;

class TFormSaveAvg : public QDialog {
    Q_OBJECT
public:
    explicit TFormSaveAvg(QWidget* parent = nullptr);

    // Shows the options (starting from Options), modally; true with Options filled on "OK", false
    // (Options unchanged) on "Cancel" or the close box.
    bool Ask(AverageSaveOptions& Options);
    // The options as the controls show them.
    AverageSaveOptions Options() const;
    void SetOptions(const AverageSaveOptions& Options);

    // The invert choice shows only while the adjustment is checked.
    void cbAdj0dBClick();

    QCheckBox* cbAdj0dB() const { return adj0dB_; }
    TEditRealSpin* ersMaxFreq() const { return maxFreq_; }
    QGroupBox* rgInvert() const { return invert_; }
    QRadioButton* InvertedItem() const { return inverted_; }
    QPushButton* btnOk() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }

private:
    QCheckBox* adj0dB_ = nullptr;
    TEditRealSpin* maxFreq_ = nullptr;
    QGroupBox* invert_ = nullptr;
    QRadioButton* inverted_ = nullptr;
    QRadioButton* notInverted_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kel
