#pragma once
// A stand-in for the main window as the save commands see it: the live charts by role with a few series
// each, the run state, and file choices answered by the test.

#include "curves/MainSaves.h"
#include "engine/analysis/ResultStore.h"
#include "features/FeatureHost.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <QAction>

#include <array>
#include <memory>

namespace kel::test {

class SaveTestHost : public FeatureHost {
public:
    SaveTestHost() {
        EnsureQtApp();
        for (auto& c : charts_) {
            c = std::make_unique<KChartView>();
            c->resize(640, 420);
        }
    }
    KChartView* Chart(ChartRole role) const override { return charts_[static_cast<std::size_t>(role)].get(); }
    const ResultStore& Results() const override { return store_; }
    IniFile Settings() const override { return IniFile(std::filesystem::path()); }
    QAction* AddMenuAction(MenuRole, const QString& caption, std::function<void()> onTrigger) override {
        auto* a = new QAction(caption, Chart(ChartRole::FrequencyResponse));
        QObject::connect(a, &QAction::triggered, [f = std::move(onTrigger)] { f(); });
        Actions.push_back(a);
        return a;
    }
    void AddWindow(QWidget*) override {}

    // A series on a role's chart with the given points.
    ChartSeries& Series(ChartRole role, std::vector<double> x, std::vector<double> y) {
        ChartSeries& s = Chart(role)->AddSeries();
        s.Replace(x, y);
        return s;
    }
    // Fixed axis limits on a role's chart.
    void Axes(ChartRole role, double x0, double x1, double y0, double y1) {
        KChartView* c = Chart(role);
        c->BottomAxis().SetAutomatic(false);
        c->LeftAxis().SetAutomatic(false);
        c->BottomAxis().SetMinMax(x0, x1);
        c->LeftAxis().SetMinMax(y0, y1);
    }

    // The store the commands read the analysis results from.
    ResultStore& Store() { return store_; }
    std::vector<QAction*> Actions;

private:
    std::array<std::unique_ptr<KChartView>, kChartRoleCount> charts_;
    ResultStore store_;
};

} // namespace kel::test
