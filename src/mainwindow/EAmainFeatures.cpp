// The main window as the host of its features (FeatureHost).

#include "engine/ResultStore.h"
#include "mainwindow/EAmain.h"

#include <QAction>
#include <QMenu>

namespace kel {

KChartView* TEasyAnalyzerForm::Chart(ChartRole role) const {
    switch (role) {
    case ChartRole::FrequencyResponse:
        return chFResp;
    case ChartRole::ImpulseResponse:
        return chIR;
    case ChartRole::Spectrum:
        return chSpectrum;
    case ChartRole::Scope:
        return chScope;
    case ChartRole::Distortion:
        return chDist;
    case ChartRole::EnergyTime:
        return chRT60;
    case ChartRole::BassDecay:
        return chBassMode;
    case ChartRole::BassImpulse:
        return chIRBD;
    case ChartRole::BassResponse:
        return chBassResponse;
    }
    return nullptr;
}

const ResultStore& TEasyAnalyzerForm::Results() const {
    return EngineResults();
}

IniFile TEasyAnalyzerForm::Settings() const {
    return IniFile(SettingsFilePath());
}

QAction* TEasyAnalyzerForm::AddMenuAction(MenuRole menu, const QString& caption,
                                          std::function<void()> onTrigger) {
    QMenu* m = nullptr;
    switch (menu) {
    case MenuRole::File:
        m = File1;
        break;
    case MenuRole::Curves:
        m = Curves1;
        break;
    case MenuRole::Math:
        m = Math1;
        break;
    case MenuRole::Plot3D:
        m = N3Dplot;
        break;
    case MenuRole::AddedETC:
        m = AddedETC1;
        break;
    case MenuRole::AddedBass:
        m = AddedBassCurves1;
        break;
    case MenuRole::Config:
        m = Config1;
        break;
    case MenuRole::Help:
        m = HelpMenu;
        break;
    }
    if (m == nullptr) return nullptr;
    QAction* a = new QAction(caption, m);
    // "File" ends with a separator and "Exit": a feature's entries go above them.
    const QList<QAction*> items = m->actions();
    if (m == File1 && items.size() >= 2 && items.back()->text() == "Exit")
        m->insertAction(items[items.size() - 2], a);
    else
        m->addAction(a);
    if (onTrigger) QObject::connect(a, &QAction::triggered, this, [f = std::move(onTrigger)] { f(); });
    return a;
}

void TEasyAnalyzerForm::AddWindow(QWidget* window) {
    if (window == nullptr) return;
    // A child with the window flag stays a window of its own, above the main window, and goes with it.
    window->setParent(this, window->windowFlags() | Qt::Window);
}

} // namespace kel
