/*
 * Connects the overlay-curve feature to the main window by filling an OverlayLinks record with
 * chart and menu pointers and callbacks, then moving it into a new OverlayCurves. Charts, menus
 * and the dialogs pointer are taken once, so they must be in place before InstallOverlayCurves
 * runs; the current page, preferences and colours in use are read through callbacks at the time of
 * the call. After construction the wiring runs the other way: menu actions, the smoothing dialog
 * and the ETC button drive the feature, and its CurvesChanged signal shows or hides the phase
 * axis.
 */
#include "mainwindow/OverlayCurvesHost.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/ReverbPage.h"

#include "curves/ColorSelForm.h"
#include "curves/CurveMaths.h"
#include "curves/MainSaves.h"
#include "curves/OverlayCurves.h"
#include "dsp/Colors.h"
#include "io/DataMathText.h"
#include "io/IniFile.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/CurveColors.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/MainWindowDialogs.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/SmoothForm.h"
#include "mainwindow/UiText.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/UseHTMLHelp.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

namespace kel {

namespace {

// A right-button press on the thick-line button switches the overlays between thin and thick (the left
// button is the live curve's).
class ThickLineRightPress : public QObject {
public:
    ThickLineRightPress(OverlayCurves* overlays, QObject* parent) : QObject(parent), overlays_(overlays) {}

protected:
    // Returning true consumes the right press, so the button itself does not see it. Other events
    // go on unchanged, which leaves the left click working as before.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
            overlays_->ThickTraces = !overlays_->ThickTraces;
            overlays_->ApplyTraceWidths();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    OverlayCurves* overlays_;
};

std::int32_t BgrOf(const QColor& c) {
    // QColor::rgb() carries the alpha in its top byte, 0xFF for an opaque colour; the mask leaves
    // the plain 0xRRGGBB value for the conversion.
    return BgrFromRgbHex(c.rgb() & 0xFFFFFFu);
}

// The file and folder choosers the overlay commands ask through.
void AddFileDialogs(OverlayLinks& l, TEasyAnalyzerForm& form) {
    // These callbacks hold the form by reference and use it as the dialogs' parent, so the form
    // has to outlive the links.
    l.OpenFiles = [&form](const QString& title, const QString& filter, const QString& folder) {
        return ChooseOpenFileNames(&form, title, filter, folder);
    };
    l.OpenFile = [&form](const QString& title, const QString& filter, const QString& start) {
        return ChooseOpenFileName(&form, title, filter, start);
    };
    l.SaveFile = [&form](const QString& title, const QString& filter, const QString& start) {
        return ChooseSaveFileName(&form, title, filter, QString(), start);
    };
    l.PickFolder = [&form](const QString& title) { return ChooseFolderName(&form, title); };
}

// "Offset": the dB added to the live curve (the user's part; the driver window's sensitivity part
// stays).
void AddOffsetEntry(TEasyAnalyzerForm& form, OverlayCurves* feature) {
    // The entry goes directly before Evaluatewithin1, so the feature must have set that action by
    // now; when it is null, no Offset entry is made.
    if (feature->Evaluatewithin1 != nullptr) {
        auto* offset = new QAction("Offset [0dB]", form.Menus().Math1);
        offset->setObjectName("Offset1");
        form.Menus().Math1->insertAction(feature->Evaluatewithin1, offset);
        QObject::connect(offset, &QAction::triggered, feature, [&form, offset] {
            MainCurveOffsets& o = form.Offsets();
            TfrmOffset d(&form);
            d.SensOffsetDB = o.SensOffsetDB;
            d.MainOffset = o.MainOffset;
            // The callback writes the offset through while the dialog is still open. Its
            // references to d and o stay valid because exec() does not return before the dialog
            // closes.
            d.OffsetChanged = [&] { o.MainOffset = d.MainOffset; };
            // The box shows the user's part alone: with a MainOffset of 5 and a sensitivity part
            // of 3 it reads 2, and after closing 2 + 3 is stored again. The result of exec() is
            // not looked at, so the value is kept however the dialog was closed.
            d.ersOffsetdB->SetRealValue(o.MainOffset - o.SensOffsetDB);
            d.exec();
            o.MainOffset = d.ersOffsetdB->RealValue() + o.SensOffsetDB;
            std::string text;
            FloatToStrTrimmed(1, text, o.MainOffset);
            offset->setText(QString::fromStdString("Offset [" + text + "dB]"));
        });
    }
}

// The legend stands beside the frequency-response chart while overlays are shown.
void PlaceLegend(TEasyAnalyzerForm& form, OverlayCurves* feature) {
    if (TLegendPaintBox* legend = feature->LegendPaintBox()) {
        // Qt hides a widget when its parent changes, so the visibility has to be set last, after
        // the move into the page and its row.
        legend->setParent(form.PageWidget(Page::FResp));
        form.FResp().LegendRow->addWidget(legend);
        legend->setVisible(feature->Store().AddedCurveCount > 0);
    }
}

} // namespace

OverlayCurves* InstallOverlayCurves(TEasyAnalyzerForm& form) {
    // May be null: the smoothing entries are then left out and ShowSmoothing does nothing. The
    // pointer is read only here, so dialogs installed later would not be noticed.
    TMainWindowDialogs* dialogs = form.Parts().Dialogs;
    OverlayLinks l;
    l.FrChart = form.FResp().chFResp;
    l.EtcChart = form.RT60().chRT60;
    l.Curves1 = form.Menus().Curves1;
    l.AddedETC1 = form.Menus().AddedETC1;
    l.AddedBassCurves1 = form.Menus().AddedBassCurves1;
    l.Math1 = form.Menus().Math1;
    l.AskEvaluate = [&form]() -> std::optional<std::pair<bool, double>> {
        TEvalWithinForm d(&form);
        // Any result but 1 gives nullopt, which lets the caller tell a cancelled dialog from one
        // accepted with the box unchecked, where the pair holds false and the shift.
        if (d.exec() != 1) return std::nullopt;
        return std::make_pair(d.cbEnabled->isChecked(), d.ersAllowedShift->RealValue());
    };
    l.SetAxisTitle = [&form](const QString& title) { form.FResp().chFResp->BottomAxis().SetTitle(title); };
    if (dialogs != nullptr) l.CountedActions.push_back(dialogs->Smoothall1);
    l.CountedActions.push_back(form.Menus().Thicktraces1);
    l.IsFrequencyResponsePage = [&form] { return form.CurrentPage() == Page::FResp; };
    l.IsEtcView = [&form] { return form.CurrentPage() == Page::RT60 && form.RT60().View() == 1; };
    l.ShowCurveAngles = [&form] { return form.Prefs().ShowCurveAngles; };
    l.RawHeaderMode = [&form] {
        // Looked up at each call instead of being kept, so commands installed after this function
        // still count; until then the answer is false.
        const TMenuCommands* cmds = form.Parts().Commands;
        return cmds != nullptr && cmds->RawHeaderMode;
    };
    l.ToggleThickTraces = [&form] {
        // Triggering the menu action runs the handler connected to it below, so the switch follows
        // the same path as a choice from the menu.
        if (form.Menus().Thicktraces1 != nullptr) form.Menus().Thicktraces1->trigger();
    };
    l.Palette = form.CurvePalette().Colors;
    l.CurrentCurveColor = [&form] { return form.CurvePalette().CurrentCurveColor(); };
    l.NextCurveColor = [&form] { form.CurvePalette().NextCurveColor(); };
    l.ResetPalette = [&form] { form.CurvePalette().CurveColorIndex = 0; };
    l.FrBackground = [&form] { return BgrOf(form.FResp().chFResp->BackgroundColor()); };
    l.EtcBackground = [&form] { return BgrOf(form.RT60().chRT60->BackgroundColor()); };
    l.DisplayFreqs = [] { return LogFreqs700(); };
    l.AutoIncFolder = [&form] { return form.Prefs().AutoIncFolder; };
    l.SetAutoIncFolder = [&form](const std::string& folder) {
        // The preference is changed along with the stored setting, so that AutoIncFolder returns
        // the new folder at once.
        form.Prefs().AutoIncFolder = folder;
        form.Settings().WriteString("AutoInc", "Folder", folder);
    };
    AddFileDialogs(l, form);
    l.LivePointCount = [&form] { return static_cast<int>(form.Series(SeriesRole::FRMagnitude)->Count()); };
    // Written as "Save FRD Curve" writes the live curve (pausing, and waiting for a pass in progress).
    l.SaveLiveCurve = [&form](const std::string& path) {
        TMainSaves* saves = form.Parts().Saves;
        // Without a save module the result is false, the same answer as for a save that failed.
        return saves != nullptr && saves->SaveLiveCurve(path);
    };
    l.AskFrequency = [&form](const QString& label, double value) -> std::optional<double> {
        TFreqSelForm d(&form);
        d.freqLabel->setText(label);
        d.ersFrequency->SetRealValue(value);
        if (d.exec() != 1) return std::nullopt;
        return d.ersFrequency->RealValue();
    };
    l.EditHeader = [&form](std::vector<std::string>& lines) {
        TTextEditorForm d(&form);
        d.SetDoneMode(true);
        // Result 2 leaves lines untouched. Any other result appends the editor's text to what
        // lines already holds, one entry per line; an empty editor still adds one empty string,
        // because split keeps empty parts.
        if (d.exec() == 2) return false;
        for (const QString& s : d.TextMemo->toPlainText().split('\n')) lines.push_back(s.toStdString());
        return true;
    };
    l.ShowSmoothing = [dialogs](double width) {
        if (dialogs == nullptr) return;
        // The width is put into the dialog before exec(), which blocks until the user closes it.
        dialogs->SmoothingForm->ShowFraction(width);
        dialogs->SmoothingForm->exec();
    };
    l.Help = [] { ShowHelpContext(50); };
    l.Closing = [&form] { return form.FinalShutdown(); };

    // The record is moved away here, so each link has to be filled in above this line; a later
    // change to l would not reach the feature.
    auto* feature = new OverlayCurves(std::move(l), &form);
    feature->setObjectName("OverlayCurves");

    AddOffsetEntry(form, feature);

    PlaceLegend(form, feature);

    if (dialogs != nullptr) {
        TSmoothingForm* smooth = dialogs->SmoothingForm;
        TColorForm* colorForm = feature->ColorForm();
        // The smoothing dialog can work on a single overlay while the colour form is open for it.
        // In ETC mode the form counts as closed, since its curve is then no frequency response.
        smooth->PropertiesVisible = [colorForm] { return colorForm->isVisible() && !colorForm->EtcMode(); };
        smooth->SetCurveSmoothing = [colorForm](double w) { colorForm->SetCurveSmoothing(w); };
        smooth->SmoothAllCurves = [feature](double w) { feature->SmoothAll(w); };
    }
    // "Thick traces" switches the overlays between thin and thick; labels follow the curve-angle setting.
    if (QAction* thick = form.Menus().Thicktraces1)
        QObject::connect(thick, &QAction::triggered, feature, [feature] {
            // The flag is flipped, not copied from the action's check mark: a right press on the
            // thick-line button changes the same flag without going through the action.
            feature->ThickTraces = !feature->ThickTraces;
            feature->ApplyTraceWidths();
        });
    if (form.ChartControls != nullptr && form.ChartControls->ThickLine != nullptr)
        form.ChartControls->ThickLine->installEventFilter(new ThickLineRightPress(feature, feature));
    if (QAction* angles = form.Menus().ShowCurveangles1)
        QObject::connect(angles, &QAction::triggered, feature, [feature] { feature->Refresh(); });
    // Energy-time overlays are shown on the "ETC" view only.
    QObject::connect(form.RT60().rbETC, &QRadioButton::toggled, feature,
                     [feature](bool on) { feature->ShowAddedEtcCurves(on); });
    // An overlay's phase is drawn against the phase scale, whether or not the live phase is shown.
    QObject::connect(feature, &OverlayCurves::CurvesChanged, &form, [&form] {
        FrequencyResponsePage& fr = form.FResp();
        const bool want = fr.NeedsPhaseAxis();
        // CurvesChanged can arrive with the need for the axis unchanged; leaving here saves a
        // repaint of the chart.
        if (fr.chFResp->RightAxis().Visible() == want) return;
        fr.chFResp->RightAxis().SetVisible(want);
        fr.chFResp->Repaint();
    });

    return feature;
}

} // namespace kel
