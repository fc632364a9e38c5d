#pragma once
// The warning before a compression test ("WARNING:  DANGER OF DAMAGE TO EQUIPMENT OR TO HEARING!"): it
// cannot be closed until "Ok, I Understand." is pressed, which runs Acknowledged (the play level window
// then leaves the warning alone for a day). Window thread only.

#include <QDialog>

#include <functional>

class QPushButton;
class QTextEdit;

namespace kel {

class TSPLWarningForm : public QDialog {
    Q_OBJECT
public:
    explicit TSPLWarningForm(QWidget* parent = nullptr);

    QTextEdit* RichEdit1 = nullptr;
    QPushButton* btnOk = nullptr; // "Ok, I Understand."
    std::function<void()> Acknowledged;

    void btnOkClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override {} // Esc does not close it

private:
    bool understood_ = false;
};

} // namespace kel
