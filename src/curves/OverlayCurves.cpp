/*
 * Sets up the overlay object and supplies the file-reading, naming and message helpers that go
 * with it. The constructor keeps the window's links, gives the store its loader, builds the
 * properties dialog, the menus and the legend, then initialises the store and draws from it. The
 * dialog works on the same store_ and asks for slot redraws through callbacks. On destruction the
 * dialog goes first, while the store still exists, and the series are taken off the charts last.
 */
#include "curves/OverlayCurves.h"

#include "curves/ColorSelForm.h"
#include "curves/OverlayCurvesShared.h"
#include "dsp/Colors.h"
#include "io/FrdFile.h"
#include "io/Paths.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kel {

namespace overlay {

// QColor::fromRgb expects red in the high byte, so the blue-green-red value is converted first;
// pure red, 0x0000FF in that order, would otherwise be drawn blue.
QColor ColorOf(std::int32_t bgr) {
    return QColor::fromRgb(RgbHexFromBgr(bgr));
}

QString NameNoExt(const std::string& path) {
    std::string n;
    ExtractFileNameNoExt(path, n);
    return QString::fromStdString(n);
}

QString FolderOf(const QString& file) {
    QString f = QFileInfo(file).absolutePath();
    // absolutePath ends in a slash only for a root such as "/", and the test keeps that from
    // becoming "//".
    if (!f.endsWith('/')) f += '/';
    return f;
}

std::optional<CurvePoints> LoadCurveFile(const std::string& Path, std::string& Why, std::string& LeftOut) {
    FrdCurve c;
    // Cleared before reading, so a refused file cannot leave an earlier file's note with the
    // caller.
    LeftOut.clear();
    if (!ReadFrdCurve(Path, FrdDialect::AddedCurve, c, Why)) return std::nullopt;
    LeftOut = CurveLoadNoteText(Path, c.ZeroHzLine);
    return CurvePoints{std::move(c.Freq), std::move(c.Mag), std::move(c.Phase)};
}

std::optional<CurvePoints> LoadCurveFile(const std::string& Path, std::string& Why) {
    std::string leftOut;
    return LoadCurveFile(Path, Why, leftOut);
}

void ShowLoadError(const std::string& Path, const std::string& Why) {
    ShowAppMessage(QString::fromStdString(CurveLoadErrorText(Path, Why)));
}

namespace {

// The refused files of one command: the single file's text, or every file with its reason.
QString LoadErrorsText(const std::vector<RefusedFile>& Refused) {
    if (Refused.size() == 1)
        return QString::fromStdString(CurveLoadErrorText(Refused.front().Path, Refused.front().Why));
    QString text = "file load error! -- " + QString::number(Refused.size()) + " files were not loaded:";
    for (const RefusedFile& r : Refused)
        text +=
            "\r\n" + NameNoExt(r.Path) + (r.Why.empty() ? QString() : ": " + QString::fromStdString(r.Why));
    return text;
}

} // namespace

void ShowLoadErrors(const std::vector<RefusedFile>& Refused) {
    if (!Refused.empty()) ShowAppMessage(LoadErrorsText(Refused));
}

void ShowSlotsFull(const std::vector<RefusedFile>& Refused, const QStringList& Files, qsizetype First) {
    QString text = "All available curves are in use\r\nnot loaded: no free curve slot";
    // First is the index of the first file not taken: with five files and First 3, the names at 3
    // and 4 are listed. A negative First starts at 0.
    for (qsizetype i = std::max<qsizetype>(First, 0); i < Files.size(); ++i)
        text += "\r\n" + NameNoExt(Files[i].toStdString());
    if (!Refused.empty()) text += "\r\n\r\n" + LoadErrorsText(Refused);
    ShowAppMessage(text);
}

} // namespace overlay

namespace {

constexpr int kThickWidth = 3;

} // namespace

// links_ is declared before store_, so the palette is ready when the store is built from it. The
// callback looks up ResetPalette only when it runs, so a service replaced later through Links() is
// the one called.
OverlayCurves::OverlayCurves(OverlayLinks Links, QWidget* parent)
    : QObject(parent), links_(std::move(Links)), store_(links_.Palette, [this] {
          if (links_.ResetPalette) links_.ResetPalette();
      }) {
    store_.Loader = [](const std::string& Path, std::string& Why) {
        return overlay::LoadCurveFile(Path, Why);
    };
    frChart_ = links_.FrChart;
    etcChart_ = links_.EtcChart;
    BuildColorForm(parent);
    if (links_.Curves1 != nullptr) BuildCurvesMenu(*links_.Curves1);
    if (links_.AddedETC1 != nullptr) BuildEtcMenu(*links_.AddedETC1);
    if (links_.Math1 != nullptr) BuildMainCurveMenu(*links_.Math1);
    // The live curve's references are prepared on a 1/48-octave axis and read point by point.
    for (double f = 1.0; f < 40000.0; f *= std::pow(2.0, 1.0 / 48.0)) MainAxis.push_back(f);
    // The loop stops short of 40000 after about 734 points, so the end is added by hand to make
    // the axis reach exactly 40 kHz.
    MainAxis.push_back(40000.0);
    if (links_.AddedBassCurves1 != nullptr) BuildBassMenu(*links_.AddedBassCurves1);
    if (links_.FrChart != nullptr) BuildLegend();
    store_.Initialise();
    Refresh();
}

void OverlayCurves::BuildColorForm(QWidget* parent) {
    ColorFormLinks cl;
    cl.Store = &store_;
    cl.Palette = links_.Palette;
    cl.CurrentCurveColor = links_.CurrentCurveColor;
    cl.NextCurveColor = links_.NextCurveColor;
    cl.RedrawSlot = [this](int s) { RefreshSlot(s); };
    cl.RedrawEtcSlot = [this](int s) { RefreshEtcSlot(s); };
    cl.FrBackground = links_.FrBackground;
    cl.EtcBackground = links_.EtcBackground;
    cl.ShowSmoothing = links_.ShowSmoothing;
    // The redraw follows the toggle because PenWidth is taken from ThickTraces, which the window's
    // service may have changed.
    cl.ToggleThickTraces = [this] {
        if (links_.ToggleThickTraces) links_.ToggleThickTraces();
        Refresh();
    };
    cl.Closing = links_.Closing;
    cl.SaveModified = [this](int s) { SaveModified(s); };
    cl.SaveSpliced = [this](int s) { SaveSpliced(s); };
    cl.Help = links_.Help;
    colorForm_ = new TColorForm(std::move(cl), parent);
}

OverlayCurves::~OverlayCurves() {
    // The dialog commits into the store when it hides: it goes first.
    delete colorForm_.data();
    delete legend_.data();
    // A chart destroyed earlier leaves its QPointer null, and its series are then not touched.
    for (auto& s : magSeries_)
        if (s != nullptr && frChart_) frChart_->RemoveSeries(s);
    for (auto& s : phaseSeries_)
        if (s != nullptr && frChart_) frChart_->RemoveSeries(s);
    for (auto& s : etcSeries_)
        if (s != nullptr && etcChart_) etcChart_->RemoveSeries(s);
}

TColorForm* OverlayCurves::ColorForm() const {
    return colorForm_.data();
}

// The dialog received the palette when it was built, so a change has to reach both it and links_.
void OverlayCurves::SetPalette(const std::array<std::int32_t, 10>& Palette) {
    links_.Palette = Palette;
    if (colorForm_) colorForm_->SetPalette(Palette);
}

int OverlayCurves::PenWidth() const {
    return ThickTraces ? kThickWidth : 1;
}

QString OverlayCurves::FrFilter() const {
    // AddEtcClick sets this flag, after which the add dialog lists .frd files only.
    if (frOnlyFilter_) return "frequency response data file (*.frd)";
    return "frequency response data file (*.frd);;frequency response text file (*.txt);;kvm file (*.kvm);;"
           "all frequency responses (*.frd *.kvm *.dat);;frequency response dat files (*.dat);;"
           "Any file (if legal) (*)";
}

} // namespace kel
