/*
 * Mirrors the overlay store into the charts. Each slot's stored points, colour and active flag are
 * copied into chart series that are made when the slot is first used and removed when it falls
 * empty. Refresh does this for all slots and then brings the entries, commands and legend into
 * line, while RefreshSlot and RefreshEtcSlot touch a single slot. Both charts and the legend are
 * optional and skipped when null.
 */
#include "curves/OverlayCurves.h"

#include "curves/OverlayCurvesShared.h"
#include "io/FrdFile.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"

#include <QAction>

namespace kel {

using overlay::ColorOf;

void OverlayCurves::SyncFrSeries(int s) {
    KChartView* chart = links_.FrChart;
    if (chart == nullptr) return;
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
    // References to the stored pointers, so creating or removing a series below changes the slot's
    // own entry. A removed series has to be nulled here, or the next sync would write to it.
    ChartSeries*& mag = magSeries_[static_cast<std::size_t>(s)];
    ChartSeries*& ph = phaseSeries_[static_cast<std::size_t>(s)];
    if (!c.AddedUsed) {
        if (mag != nullptr) chart->RemoveSeries(mag);
        if (ph != nullptr) chart->RemoveSeries(ph);
        mag = ph = nullptr;
        return;
    }
    // Magnitude and phase series are made and dropped as a pair, so testing the magnitude pointer
    // is enough for both.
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

void OverlayCurves::Refresh() {
    // Auto repaint stays off while the slots are synced, so the chart is drawn once by the Repaint
    // below.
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

// An index outside the slots is ignored. Unlike Refresh, this leaves ViewsDirty as it is, since
// the other slots may still be out of date.
void OverlayCurves::RefreshSlot(int Slot) {
    if (Slot < 0 || Slot >= AddedCurveSlots) return;
    SyncFrSeries(Slot);
    RefreshEntries(Slot);
    if (legend_ != nullptr) legend_->update();
    if (links_.FrChart != nullptr) links_.FrChart->Repaint();
    ReportUnreadable();
    emit CurvesChanged();
}

void OverlayCurves::RefreshEtcSlot(int Slot) {
    if (Slot < 0 || Slot >= AddedEtcSlots) return;
    SyncEtcSeries(Slot);
    RefreshEtcEntries(Slot);
    if (links_.EtcChart != nullptr) links_.EtcChart->Repaint();
}

void OverlayCurves::ReportUnreadable() {
    if (store_.UnreadableCurves.empty()) return;
    std::string text;
    for (const AddedCurveStore::UnreadableCurve& u : store_.UnreadableCurves)
        text += (text.empty() ? "" : "\r\n") + CurveLoadErrorText(u.Path, u.Why);
    // Emptied before the box is shown, so that a refresh running in the meantime finds nothing
    // left to report.
    store_.UnreadableCurves.clear();
    // The overlays keep the points they had.
    ShowAppMessage(QString::fromStdString(text));
}

std::optional<CurvePoints> OverlayCurves::LastAddedCurve() const {
    if (store_.AddedCurveCount < 1) return std::nullopt;
    // Relies on the used slots being packed from 0: with a count of 3 the last curve is in slot 2.
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(store_.AddedCurveCount - 1)];
    CurvePoints p{c.AddedSeries.X, c.AddedSeries.Y, {}};
    // The phase handed out has one value per frequency: 200 points with no stored phase get 200
    // zeros.
    p.Phase =
        c.AddedPhaseSeries.Y.size() == p.Freq.size() ? c.AddedPhaseSeries.Y : DataArray(p.Freq.size(), 0.0);
    return p;
}

} // namespace kel
