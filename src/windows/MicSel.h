#pragma once
// Two small windows for users with several microphones or an acoustic calibrator: TMicSelForm keeps
// five microphone slots (a description and a calibration file each) and switches the calibration
// in use with one click; TAdjForm trims the sensitivity by up to +-10 dB in 0.1 dB steps.
//
// Window thread only.

#include <QDialog>
#include <QPixmap>

#include <array>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class QMenuBar;
class QSlider;
class QTimer;

namespace kel {

class TTitleEditForm;

class TMicSelForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSlots = 5;
    explicit TMicSelForm(QWidget* parent = nullptr);

    std::array<QFrame*, kSlots> pb{};    // pb1 .. pb5
    std::array<QLabel*, kSlots> Image{}; // Image1 .. Image5
    std::array<QLabel*, kSlots> stDesc{};
    std::array<QLabel*, kSlots> stSN{};
    QPixmap ImgRed, ImgNoRed; // selected, not selected
    QMenuBar* MainMenu = nullptr;
    QAction* configure1 = nullptr;

    int SelectedSlot = 0; // 1..5, 0 = none
    // Entries 1..5 belong to the panels; entry 0 is the slot "configure" writes with none selected.
    std::array<std::string, 6> SlotDescs{};
    std::array<std::string, 6> SlotCalFiles{};

    // Seams of the modal steps (the defaults show the real windows).
    std::function<QString()> ChooseFile; // OpenDialog1
    std::function<int(TTitleEditForm&)> RunTitleEdit;
    // The calibration in use changed (the main window rebuilds its caption).
    std::function<void()> CalibrationChanged;

    void FormShow();
    // The panels: descriptions, serials (a slot whose file is gone says so) and the lamp on the slot
    // whose file is the calibration in force (ShownSlot).
    void Refresh();
    // The slot shown as selected: the selected one when its file is the calibration in force, else the
    // first whose file is; 0 when none is. A slot whose file is gone or was not taken is never shown.
    int ShownSlot() const;
    // A click on panel n (1..5) or anything inside it.
    void pbClick(int n);
    void configure1Click();
    bool SlotsRead() const { return slotsRead_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool SlotInForce(int n) const;

    TTitleEditForm* titleEdit_ = nullptr;
    bool slotsRead_ = false;
};

// The trim label for a slider position: "+2.5 dB", "-3.7 dB", "0 dB".
QString TrimLabelText(int position);

class TAdjForm : public QDialog {
    Q_OBJECT
public:
    explicit TAdjForm(QWidget* parent = nullptr);

    QSlider* tbSens = nullptr; // -100..100, tenths of a dB
    QLabel* lbSensTrim = nullptr;
    QTimer* Timer1 = nullptr; // 2 s after the first movement the trim is stored

    // The slider moved: trim, label and input scale follow; the store is scheduled.
    void tbSensChange();
    // Stores the trim in "Kelvora.ini" now.
    void Timer1Timer();
    // Puts the slider on the trim in force, without scheduling a store.
    void ShowTrim();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

} // namespace kel
