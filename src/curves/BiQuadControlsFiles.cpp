/*
 * Takes target and boost-limit curves from FRD files into the designer model, and writes its
 * results out as a coefficient listing or a response file. A guided choice picks, edits or creates
 * a curve file; edited text is saved first and then loaded back from disk, so the curve in use
 * matches the saved file. Giving up a choice falls back to the slope target or the fixed boost
 * limit. The exports refresh the average before asking the model for its sections or lines.
 */
#include "curves/BiQuadControls.h"

#include "curves/BQExportForm.h"
#include "io/EqTextFiles.h"
#include "io/FrdFile.h"
#include "io/TextFile.h"
#include "widgets/AppMessage.h"

#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>

namespace kel {

// The model and the name label change only after the whole read succeeds, so a failed load keeps
// the previous curve. Nothing is redrawn here; for a target, OpenTargFileBtnClick does that.
bool TBQForm::LoadCurveFile(const QString& path, bool Target) {
    DataArray f, db, phase;
    std::string first, second;
    // Fewer than two points or falling frequencies fail with the reader's message.
    if (!LoadFRDCurve(f, db, phase, path.toStdString(), first, second)) return false;
    const QString name = QFileInfo(path).fileName();
    if (Target) {
        eq_.EqTargetFreqs = std::move(f);
        eq_.EqTargetFileDB = std::move(db);
        stEQTarget->setText(name);
    } else {
        eq_.EqBoostFreqs = std::move(f);
        eq_.EqBoostFileDB = std::move(db);
        stBoostLimit->setText(name);
    }
    return true;
}

bool TBQForm::ChooseCurveFile(bool Target) {
    const QString question = Target ? "\r\n\r\n\r\nWhat Target File do you want to use?"
                                    : "\r\n\r\n\r\nWhat Gain Boost Limit File do you want to use?";
    const QString title =
        Target ? "Select the Target Response file" : "Select the Boost Limit FRD Response file";
    // The radio button changes before its handler is called, because the handler reads it: with
    // the file button still checked it would open this choice again.
    auto giveUp = [this, Target] {
        if (Target) {
            rbTargetSlope->setChecked(true);
            rgTargetCurveClick();
        } else {
            rbBoostFixed->setChecked(true);
            rgBoostLimitsClick();
        }
        return false;
    };
    // Without a dialog the answer counts as cancel.
    const int choice = links_.AskFileChoice ? links_.AskFileChoice(question) : 2;
    QString path, text, caption;
    switch (choice) {
    case 1:
        path = ChooseOpenFile(title);
        if (path.isEmpty() || !LoadCurveFile(path, Target)) return giveUp();
        return true;
    case -1: {
        path = ChooseOpenFile(title);
        if (path.isEmpty() || !LoadCurveFile(path, Target)) return giveUp();
        std::string content, why;
        if (!ReadTextFile(path.toStdString(), content, why)) return giveUp();
        text = QString::fromStdString(content);
        caption = QFileInfo(path).fileName();
        break;
    }
    case 3:
        text = EqTargetTemplateLine;
        caption = "(New File)";
        break;
    case 2:
        return giveUp();
    default:
        return false;
    }
    const std::optional<QString> edited = links_.EditText ? links_.EditText(caption, text) : std::nullopt;
    if (!edited) return giveUp();
    const QString target = ChooseSaveFile("Save file As");
    if (target.isEmpty()) return giveUp();
    std::vector<std::string> lines;
    // Line ends are normalized by splitting at the line feed and dropping carriage returns:
    // "a\r\nb" gives "a" and "b".
    for (const QString& l : edited->split('\n')) lines.push_back(QString(l).remove('\r').toStdString());
    std::string why;
    if (!WriteTextLinesReplacing(target.toStdString(), lines, why)) {
        ShowAppMessage("file save error! -- " + QString::fromStdString(why));
        return giveUp();
    }
    if (!LoadCurveFile(target, Target)) return giveUp();
    return true;
}

void TBQForm::OpenTargFileBtnClick() {
    ChooseCurveFile(true);
    // After a cancelled choice the slope button is checked and its handler has already prepared
    // the curve, so this runs only while the file target stays selected.
    if (rbTargetFile->isChecked()) PrepareEqData();
}

void TBQForm::OpenBoostFileBtnClick() {
    ChooseCurveFile(false);
}

void TBQForm::btnViewBQsClick() {
    RefreshEqCurve();
    std::vector<BiquadListSection> sections;
    if (!eq_.ExportSections(sections)) {
        ShowAppMessage("filter parameters aren't stable -- can't export");
        return;
    }
    QStringList lines;
    for (const std::string& l : BiquadListText(sections)) lines << QString::fromStdString(l);
    BQExportForm->SetText(lines.join('\n'));
    BQExportForm->show();
    BQExportForm->raise();
}

void TBQForm::btnExportEQClick() {
    ReadAverage();
    const std::vector<std::string> lines = eq_.IdealResponseLines();
    if (lines.empty()) {
        // Silent only when there is no curve or the band is too short; a band without data is said.
        if (eq_.HasAverage() && eq_.Covered().empty())
            ShowAppMessage(QString::fromStdString(eq_.CoverageNote()));
        return;
    }
    // The path is asked for only once there are lines to write.
    const QString path = ChooseSaveFile("Save file As");
    if (path.isEmpty()) return;
    std::string why;
    if (!WriteTextLinesReplacing(path.toStdString(), lines, why))
        ShowAppMessage("file save error! -- " + QString::fromStdString(why));
}

} // namespace kel
