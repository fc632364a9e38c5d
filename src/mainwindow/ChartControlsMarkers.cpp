// The readout hint that follows the mouse over the live charts and the numbered markers (placed with
// the digit keys, drawn on the traces, removed by a click on their label): the part of TChartControls
// that reads values off the charts.

#include "mainwindow/ChartControls.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/SplReadout.h"

#include "engine/capture/CaptureState.h"
#include "mainwindow/ChartReadouts.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

#include <cmath>
#include <map>
#include <vector>

namespace kel {

// Resets the cursor on every chart listed, because nothing here records which one last received
// the cross cursor. chSpectrumMouseMove calls it when the chart under the mouse has no readout.
// The hover flag cleared here is the one that method sets after showing the hint.
void TChartControls::ReleaseHint() {
    hint_->hide();
    if (TLiveViewHost* h = CurrentLiveViews()) h->Views.Scaler.ChartHover = false;
    for (KChartView* c :
         {form_.FResp().chFResp, form_.Spl().chSpectrum, form_.Disto().chDist, form_.RT60().chRT60,
          form_.Chart(ChartRole::BassDecay), form_.Chart(ChartRole::BassImpulse),
          form_.Chart(ChartRole::BassResponse), form_.Chart(ChartRole::Scope)})
        c->unsetCursor();
}

// Picks the chart's series, turns the pixel position into axis values and shows them beside the
// mouse. The values are those of the cursor, not of the trace: the series mainly decides whether
// there is a readout at all, and only the distortion chart in dB also looks up trace points.
void TChartControls::chSpectrumMouseMove(KChartView* chart, int x, int y) {
    TEasyAnalyzerForm& f = form_;
    ReadoutInputs in;
    ChartSeries* series = nullptr;
    // While ChartUnderMouse is the spectrum, the move counts as one over the spectrum, whichever
    // chart was passed in.
    if (chart == f.Spl().chSpectrum || ChartUnderMouse == f.Spl().chSpectrum) {
        chart = f.Spl().chSpectrum;
        series = f.Spl().rbRTA->isChecked() ? f.Series(SeriesRole::SpectrumBands)
                                            : f.Series(SeriesRole::SpectrumFFT);
        in.chart = ReadoutChart::Spectrum;
    } else if (chart == f.Chart(ChartRole::Scope)) {
        series = f.Series(SeriesRole::Scope);
        in.chart = ReadoutChart::Scope;
    } else if (chart == f.FResp().chFResp) {
        series = f.Series(SeriesRole::FRMagnitude);
        in.chart = ReadoutChart::FResp;
    } else if (chart == f.Disto().chDist) {
        series =
            f.Disto().cbGraphPC->isChecked() ? f.Series(SeriesRole::THD) : f.Series(SeriesRole::Fundamental);
        in.chart = ReadoutChart::Dist;
    } else if (chart == f.RT60().chRT60) {
        series = f.Series(SeriesRole::Decay);
        in.chart = ReadoutChart::RT60;
    } else if (chart == f.Chart(ChartRole::BassDecay)) {
        series = f.Series(SeriesRole::BassDecay5);
        in.chart = ReadoutChart::BassMode;
    } else if (chart == f.Chart(ChartRole::BassResponse)) {
        series = f.Series(SeriesRole::BassResponse);
        in.chart = ReadoutChart::BassResponse;
    }
    // The impulse responses (and a chart without a shown series) have no readout.
    if (series == nullptr || !series->Active()) {
        ReleaseHint();
        return;
    }
    SaveTargetChart = chart;
    // In percent mode the distortion chart is read on its right axis; everything else uses the
    // left one. The flag also selects the "%" text in ReadoutText.
    const bool percent = chart == f.Disto().chDist && f.Disto().cbGraphPC->isChecked();
    const ChartAxis& vert = percent ? chart->RightAxis() : chart->LeftAxis();
    in.x = chart->BottomAxis().CalcPosPoint(x);
    in.y = vert.CalcPosPoint(y);
    // The bounds are sorted first, so an axis whose minimum lies above its maximum still passes
    // the test. Both ends count as inside.
    const auto inside = [](const ChartAxis& a, double v) {
        return v >= std::min(a.Minimum(), a.Maximum()) && v <= std::max(a.Minimum(), a.Maximum());
    };
    // Outside the axes the hint keeps its last text and place.
    if (!inside(chart->BottomAxis(), in.x) || !inside(vert, in.y)) return;
    chart->setCursor(Qt::CrossCursor);
    // Dragging over the reverberation view draws its slope to the cursor instead of the readout.
    if (chart == f.RT60().chRT60 && f.CurrentPage() == Page::RT60 &&
        (chart->HeldButtons() & Qt::LeftButton)) {
        hint_->hide();
        f.RT60().chRT60MouseDown(Qt::LeftButton, x, y);
        return;
    }
    in.sweepStimulus = Capture().CurrentPassSettings().FRStimulus != 0;
    in.showAsPercent = percent;
    // The share needs both levels at one frequency. Each series is searched on its own, so the two
    // x values are compared before use: with fundamental points at 100, 150 and 200 and THD points
    // at 100 and 200, a cursor at 150 finds 150 and 100 and gets no share.
    if (chart == f.Disto().chDist && !percent) {
        const int i =
            NearestPointIndex(f.Series(SeriesRole::Fundamental)->XValues(), in.x, -HUGE_VAL, HUGE_VAL);
        const int j = NearestPointIndex(f.Series(SeriesRole::THD)->XValues(), in.x, -HUGE_VAL, HUGE_VAL);
        if (i >= 0 && j >= 0 &&
            f.Series(SeriesRole::Fundamental)->XValue(static_cast<std::size_t>(i)) ==
                f.Series(SeriesRole::THD)->XValue(static_cast<std::size_t>(j))) {
            in.hasShare = true;
            in.fundamentalDb = f.Series(SeriesRole::Fundamental)->YValue(static_cast<std::size_t>(i));
            in.thdDb = f.Series(SeriesRole::THD)->YValue(static_cast<std::size_t>(j));
        }
    }
    hint_->setText(ReadoutText(in));
    // The width is fixed before adjustSize so that only the height follows the text. The move
    // below needs the final size: at global (500, 300) a hint 100 wide and 30 high gets its corner
    // at (450, 230), centred on the cursor with a gap of 40 beneath it.
    hint_->setFixedWidth(100);
    hint_->adjustSize();
    const QPoint g = chart->mapToGlobal(QPoint(x, y));
    hint_->move(g.x() - hint_->width() / 2, g.y() - 40 - hint_->height());
    hint_->show();
    hint_->raise();
    if (TLiveViewHost* h = CurrentLiveViews()) h->Views.Scaler.ChartHover = true;
}

// --- markers -------------------------------------------------------------------------------------------

TMarkerTable* TChartControls::MarkerTable(KChartView* chart) {
    // With a live view host the markers live in its Views, otherwise in ownMarkers_. The result
    // therefore depends on the current host, so fetch the table again for each action instead of
    // keeping the pointer.
    TLiveViewHost* h = CurrentLiveViews();
    const int k = chart == form_.FResp().chFResp    ? 0
                  : chart == form_.Spl().chSpectrum ? 1
                  : chart == form_.Disto().chDist   ? 2
                                                    : -1;
    if (k < 0) return nullptr;
    if (h == nullptr) return &ownMarkers_[k];
    return k == 0 ? &h->Views.FRMarkers : k == 1 ? &h->Views.SpecMarkers : &h->Views.DistMarkers;
}

// The series a marker is placed on. For the distortion chart that is the fundamental in percent
// mode too, unlike the mouse readout, which switches to THD there; DrawMarkers adds the THD label
// itself.
ChartSeries* TChartControls::MarkerSeries(KChartView* chart) const {
    const TEasyAnalyzerForm& f = form_;
    if (chart == f.FResp().chFResp) return f.Series(SeriesRole::FRMagnitude);
    if (chart == f.Disto().chDist) return f.Series(SeriesRole::Fundamental);
    if (chart == f.Spl().chSpectrum)
        return f.Spl().rbRTA->isChecked() ? f.Series(SeriesRole::SpectrumBands)
                                          : f.Series(SeriesRole::SpectrumFFT);
    return nullptr;
}

// Uses only the horizontal part of the last mouse position. Reusing a number overwrites its slot,
// which moves the marker.
bool TChartControls::PlaceMarker(KChartView* chart, int n) {
    TMarkerTable* table = MarkerTable(chart);
    ChartSeries* s = MarkerSeries(chart);
    if (table == nullptr || s == nullptr || n < 1 || n > 9 || s->Count() == 0) return false;
    const double x = chart->BottomAxis().CalcPosPoint(lastMouse_.x());
    // Only points within the visible frequency range qualify, so a trace wholly outside it gives
    // -1 and no marker is set.
    const int i =
        NearestPointIndex(s->XValues(), x, chart->BottomAxis().Minimum(), chart->BottomAxis().Maximum());
    if (i < 0) return false;
    (*table)[static_cast<std::size_t>(n - 1)] = {i, x};
    chart->Repaint();
    return true;
}

namespace {

// Finds the point again from the stored x at each use, so a marker survives new data. The column
// is a pixel position, so a change of axis scale can move the label to another point.
int ResolveOn(const ChartSeries* s, double x) {
    return ResolveMarkerIndex(s->XValues(), s->YValues(), x, [s](double v) { return s->CalcXPosValue(v); });
}

} // namespace

// Reads the value from the series as it is now, so the text follows the live trace. An empty slot
// has a negative Index; the code here uses Index only for that test and takes the position from X.
QString TChartControls::MarkerLabel(KChartView* chart, const ChartSeries* series, int n) {
    TEasyAnalyzerForm& f = form_;
    TMarkerTable* table = MarkerTable(chart);
    if (table == nullptr || n < 1 || n > 9 || series == nullptr) return {};
    const TChartMarker& m = (*table)[static_cast<std::size_t>(n - 1)];
    if (m.Index < 0 || !series->Active()) return {};
    const int i = ResolveOn(series, m.X);
    if (i < 0) return {};
    MarkerInputs in;
    in.x = series->XValue(static_cast<std::size_t>(i));
    in.y = series->YValue(static_cast<std::size_t>(i));
    TLiveViewHost* h = CurrentLiveViews();
    // Without a meter this falls back to 1, which MarkerText raises to its minimum of 2.
    in.splDecimals = h != nullptr && h->Meter != nullptr ? h->Meter->State.SPLDecimals : 1;
    in.sweepStimulus = Capture().CurrentPassSettings().FRStimulus != 0;
    if (chart == f.FResp().chFResp) {
        in.series = MarkerSeries::FResp;
    } else if (chart == f.Spl().chSpectrum) {
        in.series = MarkerSeries::Spectrum;
    } else {
        in.series = series == f.Series(SeriesRole::THD) ? MarkerSeries::THD : MarkerSeries::Fundamental;
        in.showAsPercent = f.Disto().cbGraphPC->isChecked();
        if (series == f.Series(SeriesRole::THD)) {
            // The fundamental is resolved separately from the same x, because an index into the
            // THD series need not fit the other one.
            const int j = ResolveOn(f.Series(SeriesRole::Fundamental), m.X);
            if (j >= 0) {
                in.hasShare = true;
                in.fundamentalDb = f.Series(SeriesRole::Fundamental)->YValue(static_cast<std::size_t>(j));
                in.thdDb = in.y;
            }
        }
    }
    return MarkerText(in);
}

QRect TChartControls::MarkerLabelRect(KChartView* chart, const ChartSeries* series, int n) const {
    const auto c = labels_.find(chart);
    if (c == labels_.end()) return {};
    const auto r = c->second.find({series, n});
    return r == c->second.end() ? QRect() : r->second;
}

void TChartControls::DrawMarkers(KChartView* chart, QPainter& p) {
    TEasyAnalyzerForm& f = form_;
    // Cleared before the early return, so FormMouseDown cannot hit a label that is no longer
    // drawn.
    auto& rects = labels_[chart];
    rects.clear();
    TMarkerTable* table = MarkerTable(chart);
    if (table == nullptr) return;
    // The number is the stem length in pixels, and its sign the side. For a point at y 200, 20
    // draws a stem from 180 to 198 with the box ending at 179; -44 draws it from 244 to 202 with
    // the box starting at 245. The two labels of a distortion marker thus lie on opposite sides of
    // their traces.
    std::vector<std::pair<ChartSeries*, int>> series{{MarkerSeries(chart), 20}};
    if (chart == f.Disto().chDist) series.push_back({f.Series(SeriesRole::THD), -44});
    const QRect plot = chart->ChartRect();
    p.save();
    p.setClipRect(plot);
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    for (const auto& [s, length] : series) {
        if (s == nullptr || !s->Active() || s->Count() == 0) continue;
        // One label per point, even when several markers sit on it.
        std::map<int, QRect> perPoint;
        for (int n = 1; n <= 9; ++n) {
            const TChartMarker& m = (*table)[static_cast<std::size_t>(n - 1)];
            if (m.Index < 0) continue;
            const int i = ResolveOn(s, m.X);
            if (i < 0) continue;
            if (auto it = perPoint.find(i); it != perPoint.end()) {
                // The lowest number on a point draws the label; later ones only record the same
                // rectangle, which lets FormMouseDown find every marker behind it.
                rects[{s, n}] = it->second;
                continue;
            }
            const QPoint at(s->CalcXPos(static_cast<std::size_t>(i)),
                            s->CalcYPos(static_cast<std::size_t>(i)));
            const QPoint tip(at.x(), at.y() - (length > 0 ? 2 : -2));
            const QPoint tail(at.x(), at.y() - length);
            p.setPen(QPen(Qt::black, 3));
            p.drawLine(tail, tip);
            const QString text = MarkerLabel(chart, s, n);
            QRect box = p.fontMetrics()
                            .boundingRect(QRect(0, 0, 200, 100), Qt::AlignCenter, text)
                            .adjusted(-3, -2, 3, 2);
            // Only the horizontal centre is final here; the branch below sets the height.
            box.moveCenter(QPoint(at.x(), 0));
            if (length > 0)
                box.moveBottom(tail.y() - 1);
            else
                box.moveTop(tail.y() + 1);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(0xFF, 0xFF, 0xE1));
            p.drawRect(box);
            p.drawText(box, Qt::AlignCenter, text);
            perPoint[i] = box;
            rects[{s, n}] = box;
        }
    }
    p.restore();
}

void TChartControls::FormMouseDown(KChartView* chart, Qt::MouseButton, int x, int y) {
    // Comes before the marker tests, so a click on a chart without markers also takes the focus
    // out of an input field. Fields in other windows keep theirs.
    if (QWidget* w = QApplication::focusWidget(); w != nullptr && w->window() == &form_ && Editing())
        w->clearFocus();
    if (ChartUnderMouse != chart) return;
    TMarkerTable* table = MarkerTable(chart);
    if (table == nullptr) return;
    const auto c = labels_.find(chart);
    if (c == labels_.end()) return;
    // The label under the cursor, then every marker on that label's point, each asked for.
    const ChartSeries* hit = nullptr;
    QRect hitRect;
    for (const auto& [key, rect] : c->second)
        if (rect.contains(x, y)) {
            hit = key.first;
            hitRect = rect;
            break;
        }
    if (hit == nullptr) return;
    // The numbers are copied out before any question is asked, because DrawMarkers clears and
    // refills this map and a repaint would invalidate a loop over it.
    std::vector<int> on;
    for (const auto& [key, rect] : c->second)
        if (key.first == hit && rect == hitRect) on.push_back(key.second);
    for (int n : on) {
        if (AppMessageDlg("Clear Marker#" + QString::number(n) + "?", MsgDlgType::mtConfirmation,
                          mbYes | mbNo, 0) == mrYes) {
            (*table)[static_cast<std::size_t>(n - 1)].Index = -1;
            chart->Repaint();
        }
    }
}

} // namespace kel
