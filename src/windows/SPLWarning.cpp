/*
 * Shows a loudness warning that resists being closed until its button is pressed. The button
 * records the consent in understood_, runs the optional Acknowledged callback and accepts the
 * dialog; closeEvent consults the same flag to refuse or allow a close.
 */
#include "windows/SPLWarning.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kel {

TSPLWarningForm::TSPLWarningForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SPLWarningForm");
    setWindowTitle("WARNING:  DANGER OF DAMAGE TO EQUIPMENT OR TO HEARING!");
    auto* lay = new QVBoxLayout(this);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setReadOnly(true);
    RichEdit1->setHtml(
        "<h3 style='color:#c00000'>CAUTION</h3>"
        "<p>The compression test plays a sweep at rising levels, up to the full power you configured for "
        "the amplifier. At those levels a loudspeaker can be damaged, and the sound can damage hearing.</p>"
        "<ul><li>Check that the configured power is within the ratings of the amplifier and of the "
        "loudspeaker.</li>"
        "<li>Wear hearing protection, or leave the room while the test runs.</li>"
        "<li>Press <b>Halt!</b> at once if the loudspeaker sounds distressed.</li></ul>");
    RichEdit1->setMinimumSize(420, 200);
    lay->addWidget(RichEdit1);
    btnOk = new QPushButton("Ok, I Understand.", this);
    btnOk->setObjectName("btnOk");
    lay->addWidget(btnOk, 0, Qt::AlignHCenter);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
}

void TSPLWarningForm::btnOkClick() {
    // Set before the callback and accept(), so a close request arriving during either one is
    // already let through.
    understood_ = true;
    // The callback is optional, and calling an empty std::function would throw.
    if (Acknowledged) Acknowledged();
    accept();
}

void TSPLWarningForm::closeEvent(QCloseEvent* e) {
    if (!understood_) {
        // Ignoring the event keeps the dialog open.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace kel
