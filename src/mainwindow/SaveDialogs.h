#pragma once
// The dialogs of the save commands: the automatic file names and the snapshot and print options.
// Results follow the modal convention of the small dialogs: 1 OK, 2 cancel.
//
// Window thread only.

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kel {

class TEditRealSpin;

// Characters a file name may not hold become "_".
std::string SanitizeFileBase(const std::string& base);
// The next file name the auto-increment gives: base, the number with at most 2 decimals, ".frd".
std::string AutoIncPreviewName(const std::string& base, double number);

class TAutoIncForm : public QDialog {
    Q_OBJECT
public:
    explicit TAutoIncForm(QWidget* parent = nullptr);
    QLineEdit* Edit1 = nullptr; // the base name
    TEditRealSpin *ersIncBy = nullptr, *ersStartAt = nullptr;
    QCheckBox* cbEnableAI = nullptr;
    QLabel *StaticText1 = nullptr, *stDir = nullptr;
    QPushButton *BitBtn3 = nullptr, *btn0 = nullptr, *btnM90 = nullptr, *btnM180 = nullptr;
    QPushButton *btnApply = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    std::string AutoIncFolder; // with its trailing "/"
    double AutoIncStep = 5.0;  // the auto-increment step the first show puts in ersIncBy
    std::function<QString(const QString& start)> ChooseFolder;

    void Preview();
    void SetStart(double v);
    void done(int r) override; // closing stores the folder
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool activated_ = false;
};

class TfrmSnapOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSnapOptions(QWidget* parent = nullptr);
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton *rbFreqResp = nullptr, *rbImpulse = nullptr;
    QCheckBox *cbShowLegends = nullptr, *cbAddNotes = nullptr;
    QPushButton *BitBtn1 = nullptr, *btnCancel = nullptr;
    void SetUpForSnapshot();
    void SetUpForPrinting();
    void reject() override { done(2); }
};

} // namespace kel
