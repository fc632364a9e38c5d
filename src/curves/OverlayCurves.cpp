#include "curves/OverlayCurves.h"

#include "curves/ColorSelForm.h"
#include "curves/CurveSplice.h"
#include "dsp/Colors.h"
#include "dsp/Phase.h"
#include "dsp/Spline.h"
#include "io/CurveListFile.h"
#include "io/DataMathText.h"
#include "io/EtcDataFile.h"
#include "io/FrdFile.h"
#include "io/Paths.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kel {

namespace {

constexpr double kMaxCurveFreq = 40000.0;
constexpr int kThickWidth = 3;
constexpr int kLegendRow = 19;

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
    if (!f.endsWith('/')) f += '/';
    return f;
}

// The entry picture (menus draw 16 x 16): for list entries a box in the curve's colour holding a dot
// while the curve is shown, over a bar in its colour; for remove entries the bar alone.
QIcon EntryIcon(std::int32_t color, int penWidth, std::optional<bool> shown) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor c = ColorOf(color);
    p.fillRect(QRect(0, 13 - std::max(1, penWidth), 16, std::max(2, penWidth + 1)), c);
    if (shown) {
        p.setPen(QPen(c, 1));
        p.drawRect(QRect(3, 1, 9, 9));
        if (*shown) {
            p.setPen(Qt::black);
            p.setBrush(Qt::black);
            p.drawEllipse(QRect(5, 3, 5, 5));
        }
    }
    return QIcon(pm);
}

// Overlays and reference curves are read by the overlay reader wherever they are read (add, curve list,
// recomputation), so that a file taken once is never refused later.
std::optional<CurvePoints> LoadCurveFile(const std::string& Path, std::string& Why) {
    FrdCurve c;
    if (!ReadFrdCurve(Path, FrdDialect::AddedCurve, c, Why)) return std::nullopt;
    return CurvePoints{std::move(c.Freq), std::move(c.Mag), std::move(c.Phase)};
}

void ShowLoadError(const std::string& Path, const std::string& Why) {
    ShowAppMessage(QString::fromStdString(CurveLoadErrorText(Path, Why)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------

TLegendPaintBox::TLegendPaintBox(const AddedCurveStore& Store, std::function<int()> ChartTop,
                                 std::function<int()> PenWidth, std::function<std::int32_t()> Background,
                                 QWidget* parent)
    : QWidget(parent), store_(Store), chartTop_(std::move(ChartTop)), penWidth_(std::move(PenWidth)),
      background_(std::move(Background)) {
    setObjectName("LegendPaintBox");
    setFixedWidth(170);
}

void TLegendPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const int n = store_.UsedCurveSlots();
    const int top = AddedCurveLegendTop(height(), n, chartTop_ ? chartTop_() : 0);
    const QColor back = ColorOf(background_ ? background_() : 0xFFFFFF);
    const int pen = penWidth_ ? penWidth_() : 1;
    // Label and line share a 19-pixel row: the label takes the upper 12 pixels.
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (int j = 0; j < n; ++j) {
        const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(j)];
        if (!c.AddedUsed) continue;
        const QRect r(0, top + kLegendRow * j, width(), kLegendRow);
        p.fillRect(r, back);
        p.setPen(Qt::black);
        p.drawText(QRect(4, r.top(), r.width() - 12, 13), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(AddedCurveLabel(c, false, false)));
        p.setPen(QPen(ColorOf(c.AddedColor), pen));
        p.drawLine(r.left() + 2, r.bottom() - 3, r.right() - 2, r.bottom() - 3);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right() - 8, r.bottom(), r.right() - 8, r.top());
    }
}

// ---------------------------------------------------------------------------------------------------

OverlayCurves::OverlayCurves(OverlayLinks Links, QWidget* parent)
    : QObject(parent), links_(std::move(Links)), store_(links_.Palette, [this] {
          if (links_.ResetPalette) links_.ResetPalette();
      }) {
    store_.Loader = LoadCurveFile;
    frChart_ = links_.FrChart;
    etcChart_ = links_.EtcChart;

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
    cl.ToggleThickTraces = [this] {
        if (links_.ToggleThickTraces) links_.ToggleThickTraces();
        Refresh();
    };
    cl.Closing = links_.Closing;
    cl.SaveModified = [this](int s) { SaveModified(s); };
    cl.SaveSpliced = [this](int s) { SaveSpliced(s); };
    cl.Help = links_.Help;
    colorForm_ = new TColorForm(std::move(cl), parent);

    auto newAction = [this](QMenu* m, const char* name, const QString& caption, auto fn) {
        auto* a = new QAction(caption, m);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    if (QMenu* m = links_.Curves1) {
        QAction* first = m->actions().isEmpty() ? nullptr : m->actions().first();
        Add1 = newAction(m, "Add1", "Add...", [this] { Add1Click(); });
        AddLIVEcurve1 = newAction(m, "AddLIVEcurve1", "Add LIVE curve", [this] { AddLIVEcurve1Click(); });
        Loadlist1 = newAction(m, "Loadlist1", "Load Curve List", [this] { Loadlist1Click(); });
        saveList1 = newAction(m, "saveList1", "Save Curve List", [this] { saveList1Click(); });
        Remove1 = new QMenu("Remove", m);
        Remove1->setObjectName("Remove1");
        removeAll1 = newAction(m, "removeAll1", "Remove All", [this] { removeAll1Click(); });
        HideAll1 = newAction(m, "HideAll1", "Hide All", [this] { HideAll1Click(); });
        Showall1 = newAction(m, "Showall1", "Show all", [this] { Showall1Click(); });
        Normalize2 = newAction(m, "Normalize2", "Normalize (OFF)",
                               [this] { ReferenceClick(AddedCurveStore::Reference::Normalize); });
        Filter2 = newAction(m, "Filter2", "Filter (OFF)",
                            [this] { ReferenceClick(AddedCurveStore::Reference::Filter); });
        Sum2 = newAction(m, "Sum2", "Sum (OFF)", [this] { ReferenceClick(AddedCurveStore::Reference::Sum); });
        AdjDelay2 = newAction(m, "AdjDelay2", "  - Adjust Delay", [] {});
        for (QAction* a : {Normalize2, Filter2, Sum2}) a->setCheckable(true);
        m->insertActions(first, {Add1, AddLIVEcurve1, Loadlist1, saveList1});
        m->insertMenu(first, Remove1);
        m->insertActions(first, {removeAll1, HideAll1, Showall1});
        for (QAction* a : links_.CountedActions)
            if (a != nullptr && a->parent() == m) {
                m->removeAction(a);
                m->insertAction(first, a);
            }
        m->insertActions(first, {Normalize2, Filter2, Sum2, AdjDelay2});
        if (first != nullptr) m->insertSeparator(first);
        entriesSeparator_ = m->addSeparator();
        // A click on the menu title puts the properties dialog away.
        connect(m, &QMenu::aboutToShow, this, [this] {
            if (!colorForm_->EtcMode()) colorForm_->hide();
        });
    }
    if (QMenu* m = links_.AddedETC1) {
        AddEtc = newAction(m, "AddEtc", "Add..", [this] { AddEtcClick(); });
        m->addAction(AddEtc);
        RemoveEtc = m->addMenu("Remove");
        RemoveEtc->setObjectName("RemoveEtc");
        RemoveAllEtc = newAction(m, "RemoveAllEtc", "Remove All", [this] { RemoveAllEtcClick(); });
        m->addAction(RemoveAllEtc);
        etcSeparator_ = m->addSeparator();
    }
    if (QMenu* m = links_.Math1) {
        // The live curve's commands replace the menu's placeholders.
        m->clear();
        Normalize1 = newAction(m, "Normalize1", "Normalize (OFF)",
                               [this] { MainReferenceClick(MainReference::Normalize); });
        Filter1 =
            newAction(m, "Filter1", "Filter (OFF)", [this] { MainReferenceClick(MainReference::Filter); });
        Sum1 = newAction(m, "Sum1", "Sum (OFF)", [this] { MainReferenceClick(MainReference::Sum); });
        AdjDelay1 = newAction(m, "AdjDelay1", "   -Adjust Delay", [] {});
        Flip1 = newAction(m, "Flip1", "Flip (OFF)", [this] { Flip1Click(); });
        Evaluatewithin1 =
            newAction(m, "Evaluatewithin1", "Evaluate within (OFF)", [this] { Evaluatewithin1Click(); });
        for (QAction* a : {Normalize1, Filter1, Sum1, Flip1, Evaluatewithin1}) a->setCheckable(true);
        m->addActions({Normalize1, Filter1, Sum1, AdjDelay1, Flip1, Evaluatewithin1});
        AdjDelay1->setVisible(false);
    }
    // The live curve's references are prepared on a 1/48-octave axis and read point by point.
    for (double f = 1.0; f < 40000.0; f *= std::pow(2.0, 1.0 / 48.0)) MainAxis.push_back(f);
    MainAxis.push_back(40000.0);
    if (QMenu* m = links_.AddedBassCurves1) {
        // The bass-decay table has no commands yet: the menu holds the entries only.
        AddBD = newAction(m, "AddBD", "Add..", [] {});
        RemoveBD = newAction(m, "RemoveBD", "Remove", [] {});
        RemoveAllBD = newAction(m, "RemoveAllBD", "Remove All", [] {});
        HideAllBD = newAction(m, "HideAllBD", "Hide All", [] {});
        ShowAllBD = newAction(m, "ShowAllBD", "Show All", [] {});
        m->addActions({AddBD, RemoveBD, RemoveAllBD, HideAllBD, ShowAllBD});
        m->addSeparator();
    }
    if (links_.FrChart != nullptr) {
        legend_ = new TLegendPaintBox(
            store_,
            [this] {
                return links_.FrChart->mapTo(links_.FrChart->window(), QPoint(0, 0)).y() -
                       legend_->mapTo(legend_->window(), QPoint(0, 0)).y();
            },
            [this] { return PenWidth(); }, links_.FrBackground, nullptr);
        legend_->setVisible(false);
    }
    store_.Initialise();
    Refresh();
}

OverlayCurves::~OverlayCurves() {
    // The dialog commits into the store when it hides: it goes first.
    delete colorForm_.data();
    delete legend_.data();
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

void OverlayCurves::SetPalette(const std::array<std::int32_t, 10>& Palette) {
    links_.Palette = Palette;
    if (colorForm_) colorForm_->SetPalette(Palette);
}

int OverlayCurves::PenWidth() const {
    return ThickTraces ? kThickWidth : 1;
}

QString OverlayCurves::FrFilter() const {
    if (frOnlyFilter_) return "frequency response data file (*.frd)";
    return "frequency response data file (*.frd);;frequency response text file (*.txt);;kvm file (*.kvm);;"
           "all frequency responses (*.frd *.kvm *.dat);;frequency response dat files (*.dat);;"
           "Any file (if legal) (*)";
}

// --- drawing ---------------------------------------------------------------------------------------

void OverlayCurves::SyncFrSeries(int s) {
    KChartView* chart = links_.FrChart;
    if (chart == nullptr) return;
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
    ChartSeries*& mag = magSeries_[static_cast<std::size_t>(s)];
    ChartSeries*& ph = phaseSeries_[static_cast<std::size_t>(s)];
    if (!c.AddedUsed) {
        if (mag != nullptr) chart->RemoveSeries(mag);
        if (ph != nullptr) chart->RemoveSeries(ph);
        mag = ph = nullptr;
        return;
    }
    if (mag == nullptr) {
        mag = &chart->AddSeries(SeriesStyle::Line);
        mag->SetShowInLegend(false);
        ph = &chart->AddSeries(SeriesStyle::Line);
        ph->SetShowInLegend(false);
        ph->SetVertAxis(VertAxis::Right);
        ph->SetPenStyle(Qt::DotLine);
    }
    const QColor col = ColorOf(c.AddedColor);
    mag->SetColor(col);
    mag->SetPenWidth(PenWidth());
    mag->Replace(c.AddedSeries.X, c.AddedSeries.Y);
    mag->SetActive(c.AddedSeries.Active);
    ph->SetColor(col);
    ph->Replace(c.AddedPhaseSeries.X, c.AddedPhaseSeries.Y);
    ph->SetActive(c.AddedPhaseSeries.Active);
}

void OverlayCurves::SyncEtcSeries(int s) {
    KChartView* chart = links_.EtcChart;
    if (chart == nullptr) return;
    const TAddedTrace& t = store_.AddedEtcCurves[static_cast<std::size_t>(s)];
    ChartSeries*& ser = etcSeries_[static_cast<std::size_t>(s)];
    if (!t.Used) {
        if (ser != nullptr) chart->RemoveSeries(ser);
        ser = nullptr;
        return;
    }
    if (ser == nullptr) {
        ser = &chart->AddSeries(SeriesStyle::Line);
        ser->SetShowInLegend(false);
    }
    ser->SetColor(ColorOf(t.Color));
    ser->Replace(t.Series.X, t.Series.Y);
    ser->SetActive(t.Series.Active);
}

void OverlayCurves::RebuildEntries() {
    auto clear = [](std::vector<QAction*>& v) {
        for (QAction* a : v) delete a;
        v.clear();
    };
    clear(AddedListItems);
    clear(AddedCurveMenuItems);
    clear(AddedEtcItems);
    clear(AddedEtcRemoveItems);
    const bool angles = links_.ShowCurveAngles && links_.ShowCurveAngles();
    const int pen = PenWidth();
    if (links_.Curves1 != nullptr) {
        for (int s = 0; s < store_.AddedCurveCount; ++s) {
            const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
            auto* item =
                new QAction(QString::fromStdString(AddedCurveLabel(c, true, angles)), links_.Curves1);
            item->setData(s);
            item->setIcon(EntryIcon(c.AddedColor, pen, c.AddedShown));
            item->setIconVisibleInMenu(true);
            connect(item, &QAction::triggered, this, [this, s] { barClick(s); });
            links_.Curves1->addAction(item);
            AddedListItems.push_back(item);
            auto* rem = new QAction(QString::fromStdString(AddedCurveLabel(c, false, false)), Remove1);
            rem->setData(s);
            rem->setIcon(EntryIcon(c.AddedColor, pen, std::nullopt));
            rem->setIconVisibleInMenu(true);
            connect(rem, &QAction::triggered, this, [this, s] { Remove1Click(s); });
            Remove1->addAction(rem);
            AddedCurveMenuItems.push_back(rem);
        }
    }
    if (links_.AddedETC1 != nullptr) {
        for (int s = 0; s < store_.AddedEtcCount; ++s) {
            const TAddedTrace& t = store_.AddedEtcCurves[static_cast<std::size_t>(s)];
            const QString caption = NameNoExt(t.Names);
            auto* item = new QAction(caption, links_.AddedETC1);
            item->setData(s);
            item->setIcon(EntryIcon(t.Color, 1, t.Shown));
            item->setIconVisibleInMenu(true);
            connect(item, &QAction::triggered, this, [this, s] { ShowEtcCurveProperties(s); });
            links_.AddedETC1->addAction(item);
            AddedEtcItems.push_back(item);
            auto* rem = new QAction(caption, RemoveEtc);
            rem->setData(s);
            rem->setIcon(EntryIcon(t.Color, 1, std::nullopt));
            rem->setIconVisibleInMenu(true);
            connect(rem, &QAction::triggered, this, [this, s] { RemoveEtcClick(s); });
            RemoveEtc->addAction(rem);
            AddedEtcRemoveItems.push_back(rem);
        }
    }
}

void OverlayCurves::ApplyCommandVisibility() {
    const bool any = store_.CurveCommandsVisible;
    for (QAction* a : {saveList1, removeAll1, HideAll1, Showall1, Normalize2, Filter2, Sum2})
        if (a != nullptr) a->setVisible(any);
    if (Remove1 != nullptr) Remove1->menuAction()->setVisible(any);
    for (QAction* a : links_.CountedActions)
        if (a != nullptr) a->setVisible(any);
    auto setRef = [](QAction* a, const TCurveReference& r) {
        if (a == nullptr) return;
        SetMenuCheckedSilently(a, r.Checked);
        a->setText(QString::fromStdString(r.Caption));
    };
    setRef(Normalize2, store_.Normalize2);
    setRef(Filter2, store_.Filter2);
    setRef(Sum2, store_.Sum2);
    if (AdjDelay2 != nullptr) AdjDelay2->setVisible(store_.AdjDelay2Visible());
    setRef(Normalize1, Main.Normalize1);
    setRef(Filter1, Main.Filter1);
    setRef(Sum1, Main.Sum1);
    if (AdjDelay1 != nullptr) AdjDelay1->setVisible(Main.AdjDelay1Visible);
    if (Flip1 != nullptr) {
        SetMenuCheckedSilently(Flip1, Main.MainFlip);
        Flip1->setText(Main.MainFlip ? "Flip (ON)" : "Flip (OFF)");
    }
    if (Evaluatewithin1 != nullptr) {
        SetMenuCheckedSilently(Evaluatewithin1, store_.Evaluatewithin1);
        Evaluatewithin1->setText(QString::fromStdString(store_.EvaluatewithinCaption));
    }
    if (RemoveEtc != nullptr) RemoveEtc->menuAction()->setVisible(store_.EtcCommandsVisible);
    if (RemoveAllEtc != nullptr) RemoveAllEtc->setVisible(store_.EtcCommandsVisible);
    for (QAction* a : {RemoveBD, RemoveAllBD, HideAllBD, ShowAllBD})
        if (a != nullptr) a->setVisible(store_.BassCommandsVisible);
}

void OverlayCurves::Refresh() {
    if (links_.FrChart != nullptr) links_.FrChart->SetAutoRepaint(false);
    for (int s = 0; s < AddedCurveSlots; ++s) SyncFrSeries(s);
    for (int s = 0; s < AddedEtcSlots; ++s) SyncEtcSeries(s);
    if (links_.FrChart != nullptr) {
        links_.FrChart->SetAutoRepaint(true);
        links_.FrChart->Repaint();
    }
    if (links_.EtcChart != nullptr) links_.EtcChart->Repaint();
    RebuildEntries();
    ApplyCommandVisibility();
    if (legend_ != nullptr) {
        legend_->setVisible(store_.AddedCurveCount > 0);
        legend_->update();
    }
    store_.ViewsDirty = false;
    ReportUnreadable();
    emit CurvesChanged();
}

void OverlayCurves::RefreshSlot(int Slot) {
    if (Slot < 0 || Slot >= AddedCurveSlots) return;
    SyncFrSeries(Slot);
    const bool angles = links_.ShowCurveAngles && links_.ShowCurveAngles();
    const auto i = static_cast<std::size_t>(Slot);
    const TAddedCurve& c = store_.AddedCurves[i];
    if (i < AddedListItems.size()) {
        AddedListItems[i]->setText(QString::fromStdString(AddedCurveLabel(c, true, angles)));
        AddedListItems[i]->setIcon(EntryIcon(c.AddedColor, PenWidth(), c.AddedShown || c.AddedSeries.Active));
        AddedCurveMenuItems[i]->setText(QString::fromStdString(AddedCurveLabel(c, false, false)));
        AddedCurveMenuItems[i]->setIcon(EntryIcon(c.AddedColor, PenWidth(), std::nullopt));
    }
    if (legend_ != nullptr) legend_->update();
    if (links_.FrChart != nullptr) links_.FrChart->Repaint();
    ReportUnreadable();
    emit CurvesChanged();
}

void OverlayCurves::RefreshEtcSlot(int Slot) {
    if (Slot < 0 || Slot >= AddedEtcSlots) return;
    SyncEtcSeries(Slot);
    const auto i = static_cast<std::size_t>(Slot);
    if (i < AddedEtcItems.size()) {
        const TAddedTrace& t = store_.AddedEtcCurves[i];
        AddedEtcItems[i]->setIcon(EntryIcon(t.Color, 1, t.Shown || t.Series.Active));
        AddedEtcRemoveItems[i]->setIcon(EntryIcon(t.Color, 1, std::nullopt));
    }
    if (links_.EtcChart != nullptr) links_.EtcChart->Repaint();
}

void OverlayCurves::ReportUnreadable() {
    if (store_.UnreadableCurves.empty()) return;
    std::string text;
    for (const AddedCurveStore::UnreadableCurve& u : store_.UnreadableCurves)
        text += (text.empty() ? "" : "\r\n") + CurveLoadErrorText(u.Path, u.Why);
    store_.UnreadableCurves.clear();
    // The overlays keep the points they had.
    ShowAppMessage(QString::fromStdString(text));
}

std::optional<CurvePoints> OverlayCurves::LastAddedCurve() const {
    if (store_.AddedCurveCount < 1) return std::nullopt;
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(store_.AddedCurveCount - 1)];
    CurvePoints p{c.AddedSeries.X, c.AddedSeries.Y, {}};
    p.Phase =
        c.AddedPhaseSeries.Y.size() == p.Freq.size() ? c.AddedPhaseSeries.Y : DataArray(p.Freq.size(), 0.0);
    return p;
}

// --- adding ----------------------------------------------------------------------------------------

void OverlayCurves::Add1Click(AddMode Mode, QStringList Files) {
    store_.CompactAddedCurveSlots();
    if (!links_.IsFrequencyResponsePage || !links_.IsFrequencyResponsePage()) return;
    if (store_.AddedCurveCount > 40) {
        ShowAppMessage("All available curves are already in use");
        return;
    }
    const QString folder =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    if (Mode == AddMode::Interactive) {
        Files = links_.OpenFiles ? links_.OpenFiles("Add curves", FrFilter(), folder) : QStringList{};
        if (Files.isEmpty()) return;
        if (links_.SetAutoIncFolder) links_.SetAutoIncFolder(FolderOf(Files.first()).toStdString());
    }
    const bool confirmAtOnce = Files.size() > 1 || Mode != AddMode::Interactive;
    TColorForm& form = *colorForm_;
    for (const QString& file : Files) {
        if (store_.AddedCurveCount > 40) {
            ShowAppMessage("All available curves are in use");
            return;
        }
        const std::string path = file.toStdString();
        form.hide();
        form.SetEtcMode(false);
        form.ProposeColor(links_.CurrentCurveColor ? links_.CurrentCurveColor() : 0);
        form.CurveName = NameNoExt(path);
        form.ersOffset->SetRealValue(0.0);
        form.ersOrder->SetRealValue(0.0);
        form.ersDelay->SetRealValue(0.0);

        FrdCurve read;
        std::string why;
        if (!ReadFrdCurve(path, FrdDialect::AddedCurve, read, why)) {
            ShowLoadError(path, why);
            form.hide();
            Refresh();
            return;
        }
        // Onto the display axis; the phase is unwrapped first so the spline does not run across folds.
        CurvePoints pts;
        const std::vector<double> axis = links_.DisplayFreqs ? links_.DisplayFreqs() : std::vector<double>{};
        if (axis.empty()) {
            pts = {read.Freq, read.Mag, read.Phase};
        } else {
            pts.Freq.assign(axis.begin(), axis.end());
            SplineOnLogAxis(read.Freq, read.Mag, pts.Freq, pts.Mag);
            DataArray ph = read.Phase;
            UnwrapPhaseDeg(ph);
            SplineOnLogAxis(read.Freq, ph, pts.Freq, pts.Phase);
            for (double& p : pts.Phase) p = WrapDeg(p);
        }
        const int s = store_.AddCurve(path, pts, form.CurveColor(), read.Note);
        if (s < 0) {
            ShowAppMessage("All available curves are in use");
            return;
        }
        TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
        // The drawn points until the first recomputation: the curve as added.
        c.AddedSeries.X = pts.Freq;
        c.AddedSeries.Y = pts.Mag;
        c.AddedPhaseSeries.X = pts.Freq;
        c.AddedPhaseSeries.Y = pts.Phase;
        form.Slot = s;
        SetCheckBoxSilently(form.cbShowCurve, true);
        SetCheckBoxSilently(form.cbShowPhase, false);
        SetCheckBoxSilently(form.cbInvPol, false);
        form.SetMinFreq(1.0);
        form.SetMaxFreq(kMaxCurveFreq);
        form.lbPhaseIsZero->setVisible(!form.HasNonZeroPhase(s));
        if (!confirmAtOnce)
            form.show();
        else
            form.FormShow();
        c.AddedColor = form.CurveColor();
        c.AddedOffset = form.ersOffset->RealValue();
        c.AddedInvPol = form.cbInvPol->isChecked();
        c.AddedDelay = form.ersDelay->RealValue();
        c.AddedOrder = form.ersOrder->RealValue();
        store_.CompactAddedCurveSlots();
        store_.RecalcAddedCurves(s);
        Refresh();
        if (confirmAtOnce) form.btnOKClick();
    }
    store_.CompactAddedCurveSlots();
    Refresh();
}

void OverlayCurves::AddLIVEcurve1Click() {
    if (store_.AddedCurveCount > 40) {
        ShowAppMessage("All Added curves slots are filled -- Remove some Added curves first");
        return;
    }
    if (LiveCurveFolder.empty()) {
        const QString f =
            links_.PickFolder ? links_.PickFolder("Select Folder for saving added LIVE curves") : QString();
        if (f.isEmpty() || !QFileInfo(f).isDir()) {
            ShowAppMessage("Directory does not exist (or none selected).\r\nCurve not added.");
            return;
        }
        LiveCurveFolder = f.toStdString();
    }
    if (!links_.LivePointCount || links_.LivePointCount() < 3) {
        ShowAppMessage("There is no live curve to Add!");
        return;
    }
    // Numbers already used in the folder (by an earlier run) are skipped, so no earlier file is
    // overwritten, and only the file just written is added.
    std::string path;
    for (;; ++LiveCurveCounter) {
        path = (std::filesystem::path(LiveCurveFolder) /
                ("AddedLiveCurve_" + std::to_string(LiveCurveCounter) + ".frd"))
                   .string();
        if (!std::filesystem::exists(path)) break;
    }
    if (!links_.SaveLiveCurve || !links_.SaveLiveCurve(path) || !std::filesystem::exists(path)) return;
    Add1Click(AddMode::LiveCurve, {QString::fromStdString(path)});
    ++LiveCurveCounter;
}

void OverlayCurves::LoadCurveSetAsAddedCurves(const std::string& Path) {
    const std::filesystem::path p(Path);
    std::vector<std::string> names;
    std::error_code ec;
    const std::string base = p.filename().string();
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path(), ec))
        if (e.is_regular_file() && e.path().filename().string().rfind(base, 0) == 0)
            names.push_back(e.path().string());
    if (names.empty()) return;
    if (store_.UsedCurveSlots() > 0) {
        if (AppMessageDlg(
                "There are existing Added Curves loaded -- \r\nThey need to be removed to make room\r\nIs "
                "it OK to remove them?",
                MsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return;
        SkipClearConfirm = true;
        removeAll1Click(true);
    }
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const std::string& n : names) files << QString::fromStdString(n);
    Add1Click(AddMode::CurveSet, files);
}

// --- removing, hiding, properties -----------------------------------------------------------------

void OverlayCurves::Remove1Click(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedCurveCount) return;
    if (colorForm_->Slot == Slot && !colorForm_->EtcMode()) colorForm_->hide();
    store_.RemoveCurve(Slot);
    Refresh();
}

void OverlayCurves::removeAll1Click(bool WithSender) {
    if (WithSender) {
        if (store_.AddedCurveCount > 0 && !SkipClearConfirm &&
            AppMessageDlg("All added curves will be cleared.  OK?", MsgDlgType::mtConfirmation, mbYes | mbNo,
                          0) != mrYes)
            return;
        SkipClearConfirm = false;
        if (!colorForm_->EtcMode()) colorForm_->hide();
        store_.RemoveAllCurves();
    } else {
        store_.ResetAddedCurveMaths();
    }
    Refresh();
}

void OverlayCurves::ShowAll(bool Show) {
    store_.ShowAllCurves(Show);
    Refresh();
}

void OverlayCurves::barClick(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedCurveCount) return;
    TColorForm& form = *colorForm_;
    form.hide();
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(Slot)];
    form.SetEtcMode(false);
    form.Slot = Slot;
    SetCheckBoxSilently(form.cbShowCurve, c.AddedShown);
    SetCheckBoxSilently(form.cbInvPol, c.AddedInvPol);
    SetCheckBoxSilently(form.cbShowPhase, c.AddedShowPhase);
    form.CurveName = NameNoExt(c.AddedNames);
    form.ProposeColor(c.AddedColor);
    form.ersOffset->SetRealValue(c.AddedOffset);
    form.ersDelay->SetRealValue(c.AddedDelay);
    form.ersOrder->SetRealValue(c.AddedOrder);
    form.SetMinFreq(c.AddedMinFreq);
    form.SetMaxFreq(c.AddedMaxFreq);
    form.lbPhaseIsZero->setVisible(!form.HasNonZeroPhase(Slot));
    form.show();
    form.raise();
    store_.CompactAddedCurveSlots();
    store_.ApplyCurveOffset(Slot);
    store_.ApplyCurveDelay(Slot);
    RefreshSlot(Slot);
}

void OverlayCurves::SmoothAll(double Width) {
    store_.SmoothAllCurves(Width);
    Refresh();
}

void OverlayCurves::ReferenceClick(AddedCurveStore::Reference Which) {
    using R = AddedCurveStore::Reference;
    TCurveReference& r = Which == R::Normalize ? store_.Normalize2
                         : Which == R::Filter  ? store_.Filter2
                                               : store_.Sum2;
    const char* question = Which == R::Normalize ? "Normalize added curves with a curve from a file?"
                           : Which == R::Filter  ? "Filter added curves with a response on file?"
                                                 : "Sum added curves with a curve from a file?";
    if (r.Checked) {
        const int a = AppMessageDlg(question, MsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
        if (a == mrNo) {
            store_.ClearAddedReference(Which);
            Refresh();
            return;
        }
        if (a != mrYes) {
            ApplyCommandVisibility();
            return;
        }
    }
    QString start = QString::fromStdString(r.File);
    if (Which != R::Filter && links_.AutoIncFolder) start = QString::fromStdString(links_.AutoIncFolder());
    const QString file = links_.OpenFile ? links_.OpenFile("Reference curve", FrFilter(), start) : QString();
    if (file.isEmpty()) {
        ApplyCommandVisibility();
        return;
    }
    if (!QFileInfo::exists(file)) {
        store_.ClearAddedReference(Which);
        Refresh();
        return;
    }
    double keep = store_.AddedNormFreq;
    if (Which != R::Sum && links_.AskFrequency) {
        const std::optional<double> f =
            links_.AskFrequency(Which == R::Normalize ? "where curve value is to be unchanged"
                                                      : "to be used as filter curve reference",
                                keep);
        if (f) keep = *f;
    }
    std::string why;
    if (!store_.SetAddedReference(Which, file.toStdString(), keep, &why))
        ShowLoadError(file.toStdString(), why);
    Refresh();
}

// --- the live curve's maths ----------------------------------------------------------------------

void OverlayCurves::MainReferenceClick(MainReference Which) {
    TCurveReference& r = Which == MainReference::Normalize ? Main.Normalize1
                         : Which == MainReference::Filter  ? Main.Filter1
                                                           : Main.Sum1;
    const char* off = Which == MainReference::Normalize ? "Normalize (OFF)"
                      : Which == MainReference::Filter  ? "Filter (OFF)"
                                                        : "Sum (OFF)";
    auto switchOff = [&] {
        r.Checked = false;
        r.File.clear();
        r.Caption = off;
        ReloadMainCurve();
    };
    if (r.Checked) {
        const char* question = Which == MainReference::Normalize
                                   ? "Normalize new measurements against a previously saved file?"
                               : Which == MainReference::Filter
                                   ? "Filter new measurements with a previously saved response file?"
                                   : "Vector Sum new measurements with a previously saved curve?";
        const int a = AppMessageDlg(question, MsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
        if (a == mrNo) return switchOff();
        if (a != mrYes) return ApplyCommandVisibility();
    }
    const QString file = links_.OpenFile
                             ? links_.OpenFile("Reference curve", FrFilter(), QString::fromStdString(r.File))
                             : QString();
    if (file.isEmpty()) return ApplyCommandVisibility();
    if (!QFileInfo::exists(file)) return switchOff();
    const std::string path = file.toStdString();
    std::string why;
    if (!LoadCurveFile(path, why)) {
        ShowLoadError(path, why);
        return switchOff();
    }
    if (Which != MainReference::Sum) {
        if (links_.AskFrequency)
            if (const std::optional<double> f =
                    links_.AskFrequency("to be kept at same level", Main.NormFreq))
                Main.NormFreq = *f;
        r.Caption =
            ReferenceCaption(Which == MainReference::Normalize ? "Norm" : "Filter", Main.NormFreq, path);
    } else {
        r.Caption = "Sum with  " + NameNoExt(path).toStdString();
    }
    r.File = path;
    r.Checked = true;
    ReloadMainCurve();
}

void OverlayCurves::Flip1Click() {
    Main.MainFlip = !Main.MainFlip;
    if (Main.MainFlip && links_.AskFrequency)
        if (const std::optional<double> f =
                links_.AskFrequency("to be kept at same value when flipping curve", Main.NormFreq))
            Main.NormFreq = *f;
    ReloadMainCurve();
}

void OverlayCurves::UncheckMainCurveItems() {
    Main.Normalize1.Checked = Main.Filter1.Checked = Main.Sum1.Checked = false;
    Main.AdjDelay1Visible = false;
    store_.Evaluatewithin1 = false;
    ApplyCommandVisibility();
}

void OverlayCurves::Evaluatewithin1Click() {
    if (store_.UsedCurveSlots() < 2) {
        ShowAppMessage("There must be at least two Added File curves selected (add using the Curves menu)");
        store_.Evaluatewithin1 = false;
        store_.EvaluatewithinCaption = "Evaluate within (OFF)";
        return ReloadMainCurve();
    }
    const std::optional<std::pair<bool, double>> answer =
        links_.AskEvaluate ? links_.AskEvaluate() : std::optional<std::pair<bool, double>>{};
    if (!answer) return ApplyCommandVisibility();
    store_.Evaluatewithin1 = answer->first;
    AllowedShift = answer->second;
    if (answer->first) {
        store_.EvaluatewithinCaption = "Evaluate within (ON)";
        Main.EvalLowFile = store_.AddedCurves[0].AddedNames;
        Main.EvalHighFile = store_.AddedCurves[1].AddedNames;
    } else {
        store_.EvaluatewithinCaption = "Evaluate within (OFF)";
    }
    ReloadMainCurve();
}

void OverlayCurves::ReloadMainCurve() {
    Main.ReloadMainCurveReferences(MainAxis, true, store_, store_.Loader);
    Main.AxisTitle = FrequencyResponseAxisTitle(Main.MainFlip, Main.Normalize1.Checked, Main.Filter1.Checked,
                                                Main.Sum1.Checked);
    if (links_.SetAxisTitle) links_.SetAxisTitle(QString::fromStdString(Main.AxisTitle));
    ApplyCommandVisibility();
}

bool OverlayCurves::MainCurveActive() const {
    return Main.Normalize1.Checked || Main.Filter1.Checked || (Main.Sum1.Checked && !Main.MainSumRe.empty());
}

namespace {

// Linear interpolation in log frequency on an ascending axis; Wrapped values are interpolated along the
// shorter way round the circle.
double OnAxis(const DataArray& Axis, const DataArray& V, double F, bool Wrapped) {
    if (V.size() != Axis.size() || V.empty()) return 0.0;
    if (F <= Axis.front()) return V.front();
    if (F >= Axis.back()) return V.back();
    const auto j = static_cast<std::size_t>(std::upper_bound(Axis.begin(), Axis.end(), F) - Axis.begin());
    const double t = std::log(F / Axis[j - 1]) / std::log(Axis[j] / Axis[j - 1]);
    const double d = Wrapped ? WrapDeg(V[j] - V[j - 1]) : V[j] - V[j - 1];
    return V[j - 1] + t * d;
}

} // namespace

void OverlayCurves::ApplyMainCurve(double Freq, double& MagDB, double& PhaseDeg) const {
    if (Main.Normalize1.Checked || Main.Filter1.Checked) {
        MagDB += OnAxis(MainAxis, Main.MainNormMag, Freq, false);
        PhaseDeg = WrapDeg(PhaseDeg + OnAxis(MainAxis, Main.MainNormPhase, Freq, true));
    }
    if (Main.Sum1.Checked && Main.MainSumRe.size() == MainAxis.size()) {
        const double a = std::pow(10.0, MagDB / 20.0);
        const double rad = PhaseDeg * M_PI / 180.0;
        const double re = a * std::cos(rad) + OnAxis(MainAxis, Main.MainSumRe, Freq, false);
        const double im = a * std::sin(rad) + OnAxis(MainAxis, Main.MainSumIm, Freq, false);
        const double m = std::hypot(re, im);
        MagDB = m > 0.0 ? 20.0 * std::log10(m) : -300.0;
        PhaseDeg = std::atan2(im, re) * 180.0 / M_PI;
    }
}

bool OverlayCurves::MainLimitsAt(double Freq, double& Upper, double& Lower) const {
    if (!store_.Evaluatewithin1 || Main.EvalLowCurve.size() != MainAxis.size() ||
        Main.EvalHighCurve.size() != MainAxis.size())
        return false;
    const double a = OnAxis(MainAxis, Main.EvalLowCurve, Freq, false);
    const double b = OnAxis(MainAxis, Main.EvalHighCurve, Freq, false);
    Upper = std::max(a, b);
    Lower = std::min(a, b);
    return true;
}

// --- curve lists -----------------------------------------------------------------------------------

void OverlayCurves::saveList1Click() {
    store_.CompactAddedCurveSlots();
    const QString start =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    QString file =
        links_.SaveFile ? links_.SaveFile("Save Curve List", "ASCII file list  (*.fil)", start) : QString();
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += ".fil";
    std::vector<CurveListEntry> entries;
    for (int s = 0; s < store_.AddedCurveCount; ++s) {
        const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
        CurveListEntry e;
        e.Path = c.AddedNames;
        e.Color = c.AddedColor;
        e.Shown = c.AddedShown;
        e.Offset = c.AddedOffset;
        e.Angle = c.AddedOrder;
        e.MinFreq = c.AddedMinFreq;
        e.MaxFreq = c.AddedMaxFreq;
        e.ShowPhase = c.AddedShowPhase;
        e.Delay = c.AddedDelay;
        e.Inverted = c.AddedInvPol;
        entries.push_back(e);
    }
    // A write that fails leaves any older list as it was; the user is told.
    if (!SaveCurveListFile(file.toStdString(), entries))
        ShowAppMessage("Could not write the curve list " + file);
}

void OverlayCurves::Loadlist1Click() {
    const QString start =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    const QString file =
        links_.OpenFile ? links_.OpenFile("Load Curve List", "ASCII file list  (*.fil)", start) : QString();
    // Cancelling keeps the user's references: the reset comes after a list was chosen.
    if (file.isEmpty()) return;
    store_.ResetAddedCurveMaths();
    Refresh();
    CurveList list;
    std::string why;
    const bool ok = ReadCurveListFile(file.toStdString(), list, why);
    if (!links_.IsFrequencyResponsePage || !links_.IsFrequencyResponsePage()) return;
    for (const CurveListEntry& e : list.Entries) {
        if (e.ResolvedPath.empty()) continue; // a missing curve file is skipped without a message
        store_.CompactAddedCurveSlots();
        if (store_.AddedCurveCount > 40) {
            ShowAppMessage("All available curves are already in use");
            break;
        }
        std::string readWhy;
        const std::optional<CurvePoints> pts = LoadCurveFile(e.ResolvedPath, readWhy);
        if (!pts) {
            ShowLoadError(e.ResolvedPath, readWhy);
            continue;
        }
        const int s = store_.AddCurve(e.ResolvedPath, *pts, e.Color);
        if (s < 0) break;
        TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
        c.AddedShown = e.Shown;
        c.AddedSeries.Active = e.Shown;
        c.AddedShowPhase = e.ShowPhase;
        c.AddedMinFreq = e.MinFreq;
        c.AddedMaxFreq = e.MaxFreq;
        c.AddedOffset = e.Offset;
        c.AddedInvPol = e.Inverted;
        c.AddedDelay = e.Delay;
        c.AddedOrder = e.Angle;
        // The recomputation applies the range, offset, delay and polarity to the file's points.
        store_.RecalcAddedCurves(s);
        c.AddedSeries.Active = e.Shown;
        c.AddedPhaseSeries.Active = e.ShowPhase;
    }
    store_.CompactAddedCurveSlots();
    Refresh();
    if (!ok) ShowAppMessage("List File load error!");
}

// --- energy-time overlays --------------------------------------------------------------------------

void OverlayCurves::AddEtcClick() {
    store_.CompactAddedCurveSlots();
    if (!links_.IsEtcView || !links_.IsEtcView()) return;
    if (store_.AddedEtcCount > 10) {
        ShowAppMessage("All available curves are already in use");
        return;
    }
    const QString folder =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    const QStringList files = links_.OpenFiles
                                  ? links_.OpenFiles("Add ETC curves", "ETC files (*.eto *.ETO)", folder)
                                  : QStringList{};
    // However the command ends, the frequency-response add offers ".frd" files from now on.
    frOnlyFilter_ = true;
    if (files.isEmpty()) return;
    if (!QFileInfo::exists(files.first())) {
        ShowAppMessage("File " + files.first() + " not found.");
        return;
    }
    if (links_.SetAutoIncFolder) links_.SetAutoIncFolder(FolderOf(files.first()).toStdString());
    TColorForm& form = *colorForm_;
    for (const QString& file : files) {
        if (store_.AddedEtcCount > 10) {
            ShowAppMessage("All available curves are in use");
            return;
        }
        form.hide();
        form.SetEtcMode(true);
        form.ProposeColor(links_.CurrentCurveColor ? links_.CurrentCurveColor() : 0);
        form.CurveName = NameNoExt(file.toStdString());
        DataArray t, db;
        std::string why;
        if (!ReadEtcDataFile(file.toStdString(), t, db, why) || t.empty() || t.front() < 0.0) {
            if (why.empty()) why = t.empty() ? "the file holds no data point" : "the first time is below 0";
            ShowLoadError(file.toStdString(), why);
            form.hide();
            Refresh();
            return;
        }
        const int s = store_.AddEtcCurve(file.toStdString(), t, db, form.CurveColor());
        if (s < 0) {
            ShowAppMessage("All available curves are in use");
            return;
        }
        form.Slot = s;
        SetCheckBoxSilently(form.cbShowCurve, true);
        if (files.size() == 1)
            form.show();
        else
            form.FormShow();
        store_.AddedEtcCurves[static_cast<std::size_t>(s)].Color = form.CurveColor();
        store_.CompactAddedEtcSlots();
        Refresh();
        if (files.size() > 1) form.btnOKClick();
    }
    store_.CompactAddedEtcSlots();
    Refresh();
}

void OverlayCurves::ShowEtcCurveProperties(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedEtcCount) return;
    TColorForm& form = *colorForm_;
    form.hide();
    const TAddedTrace& t = store_.AddedEtcCurves[static_cast<std::size_t>(Slot)];
    form.SetEtcMode(true);
    form.Slot = Slot;
    SetCheckBoxSilently(form.cbShowCurve, t.Shown);
    form.CurveName = NameNoExt(t.Names);
    form.ProposeColor(t.Color);
    form.show();
    form.raise();
    store_.CompactAddedEtcSlots();
}

void OverlayCurves::RemoveEtcClick(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedEtcCount) return;
    if (colorForm_->EtcMode() && colorForm_->Slot == Slot) colorForm_->hide();
    store_.RemoveEtcCurve(Slot);
    Refresh();
}

void OverlayCurves::RemoveAllEtcClick() {
    if (store_.AddedEtcCount >= 1 && AppMessageDlg("All added curves will be cleared.  OK?",
                                                   MsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
        return;
    if (colorForm_->EtcMode()) colorForm_->hide();
    store_.RemoveAllEtcCurves();
    if (links_.ResetPalette) links_.ResetPalette();
    Refresh();
}

void OverlayCurves::ShowAddedEtcCurves(bool Show) {
    store_.ShowAllEtcCurves(Show);
    Refresh();
}

// --- saving an edited curve ------------------------------------------------------------------------

void OverlayCurves::SaveModified(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedCurveCount) return;
    const bool raw = links_.RawHeaderMode && links_.RawHeaderMode();
    const QString filter =
        raw ? "Frequency response file (*.frd *.FRD);;Text files (*.txt *.TXT);;Kvm files (*.kvm *.KVM)"
            : "Frequency response file (*.frd *.FRD);;Text files (*.txt *.TXT)";
    QString file = links_.SaveFile ? links_.SaveFile("Save file As", filter, {}) : QString();
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += ".frd";
    std::vector<std::string> header;
    if (AppMessageDlg("Do you want to add header text to the FRD file?", MsgDlgType::mtConfirmation,
                      mbYes | mbNo, 0) == mrYes &&
        !raw && links_.EditHeader && !links_.EditHeader(header))
        return;
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(Slot)];
    const CurvePoints p = ModifiedCurvePoints(c);
    if (raw) {
        header.clear();
        if (!c.AddedNotes.empty()) header.push_back(c.AddedNotes);
    }
    const std::vector<double> axis = links_.DisplayFreqs ? links_.DisplayFreqs() : std::vector<double>{};
    if (!SaveFRDFileOnGrid(p.Freq, p.Mag, p.Phase, header, file.toStdString(),
                           DataArray(axis.begin(), axis.end()), raw))
        ShowAppMessage("Could not write " + file);
}

void OverlayCurves::SaveSpliced(int Slot) {
    CurvePoints a, b;
    if (!SpliceInputs(store_, Slot, a, b)) {
        ShowAppMessage(SpliceCountMessage);
        return;
    }
    const std::string fileA = store_.AddedCurves[static_cast<std::size_t>(Slot)].AddedNames;
    const std::string fileB = store_.AddedCurves[Slot == 0 ? 1u : 0u].AddedNames;
    const bool standardized = IsStandardizedFrd(fileB) || IsStandardizedFrd(fileA);
    QString file =
        links_.SaveFile ? links_.SaveFile("Save file As", "Frequency response file (*.frd)", {}) : QString();
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += ".frd";
    std::vector<std::string> header;
    if (!standardized &&
        AppMessageDlg("Do you want to add header text to the spliced FRD file?", MsgDlgType::mtConfirmation,
                      mbYes | mbNo, 0) == mrYes &&
        links_.EditHeader && !links_.EditHeader(header))
        return;
    const bool raw = links_.RawHeaderMode && links_.RawHeaderMode();
    SpliceResult r;
    if (!SpliceCurves(a, b, r)) return;
    if (standardized) {
        const std::vector<std::string> h = SpliceHeaderLines(fileA, fileB, a.Freq.front(), b.Freq.front());
        header.insert(header.end(), h.begin(), h.end());
    }
    // Written as every saved overlay is: on the display grid between the result's first and last
    // frequency, not on the splice's own coarser grid.
    const std::vector<double> axis = links_.DisplayFreqs ? links_.DisplayFreqs() : std::vector<double>{};
    if (!SaveFRDFileOnGrid(r.Out.Freq, r.Out.Mag, r.Out.Phase, header, file.toStdString(),
                           DataArray(axis.begin(), axis.end()), raw))
        ShowAppMessage("Could not write " + file);
}

} // namespace kel
