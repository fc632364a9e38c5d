/*
 * Creates the equalizer window and ties it to its surroundings. Its links are filled first because
 * they are moved into its constructor; after that the average curve gets a callback into the
 * designer, and last the designer's menu entry is moved. The two dialog callbacks hold a reference
 * to the main form, so the form must be alive whenever they run.
 */
#include "mainwindow/EqualizerHost.h"

#include "curves/AverageCurveFeature.h"
#include "curves/BiQuadControls.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/SmallDialogs.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

namespace kel {

TBQForm* InstallEqualizer(TEasyAnalyzerForm& form, AverageCurveFeature& average) {
    EqualizerLinks links;
    links.EQdCurve = form.Series(SeriesRole::FREqualized);
    links.EQTargetCurve = form.Series(SeriesRole::FREqTarget);
    links.AskFileChoice = [&form](const QString& question) {
        TCustomModalForm box(&form);
        box.Btn1Caption = "Use Existing File As-Is";
        box.Btn2Caption = "Edit Existing File";
        box.Btn3Caption = "Create New File";
        box.MsgText = question;
        return box.exec();
    };
    links.EditText = [&form](const QString& caption, const QString& text) -> std::optional<QString> {
        TTextEditorForm editor(&form);
        editor.setWindowTitle(caption);
        editor.TextMemo->setPlainText(text);
        // Only result 2 yields no text; a memo the user emptied still comes back as an empty
        // string, so the two cases stay distinct.
        if (editor.exec() == 2) return std::nullopt;
        return editor.TextMemo->toPlainText();
    };
    auto* designer = new TBQForm(form, average, std::move(links));
    form.AddWindow(designer);
    average.SetRefreshEqualizer([designer] { designer->AverageChanged(); });

    // The entry sits beside "make Weighted Average", the other command on the average curve.
    QMenu* curves = form.Menus().Curves1;
    QAction* weighted = form.Menus().FilesintoAverage1;
    if (QAction* entry = designer->ShowEqualizer1;
        entry != nullptr && curves != nullptr && weighted != nullptr) {
        curves->removeAction(entry);
        const QList<QAction*> items = curves->actions();
        const qsizetype at = items.indexOf(weighted);
        // A null "before" action makes insertAction append, which covers a missing neighbour and
        // one that is last. With A, weighted, B the index is 1 and the entry goes before B.
        curves->insertAction(at >= 0 && at + 1 < items.size() ? items.at(at + 1) : nullptr, entry);
    }
    return designer;
}

} // namespace kel
