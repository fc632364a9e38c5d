#pragma once
// TTitleEditForm: the one-line text entry that several windows open for a name, a description or a
// code. The caller sets the instruction and the text, shows it modally and reads Edit1 afterwards;
// "ok" or Enter in the edit closes it with result 1, closing it otherwise gives 2.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kel {

class TTitleEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TTitleEditForm(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QLabel* stInstruction = nullptr;
    QPushButton* BitBtn1 = nullptr; // "ok"

    void SetInstruction(const QString& text);
    QString Text() const;

    // Closing the window any other way is Cancel (2).
    void reject() override { done(2); }
};

} // namespace kel
