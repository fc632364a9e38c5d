// The main window as the host of its features (FeatureHost).

#include "engine/analysis/ResultStore.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/EAmain.h"

#include <QAction>
#include <QMenu>

namespace kel {

// The pages are asked in tab order and the first one that returns a chart for the role wins; null
// means that no page has it. The entries are used without a null check, so BuildPages has to fill
// them first.
KChartView* TEasyAnalyzerForm::Chart(ChartRole role) const {
    for (const auto& page : pages_)
        if (KChartView* c = page->Chart(role)) return c;
    return nullptr;
}

ChartSeries* TEasyAnalyzerForm::Series(SeriesRole role) const {
    for (const auto& page : pages_)
        if (ChartSeries* s = page->Series(role)) return s;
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
        m = menus_.File1;
        break;
    case MenuRole::Curves:
        m = menus_.Curves1;
        break;
    case MenuRole::Math:
        m = menus_.Math1;
        break;
    case MenuRole::Plot3D:
        m = menus_.N3Dplot;
        break;
    case MenuRole::AddedETC:
        m = menus_.AddedETC1;
        break;
    case MenuRole::AddedBass:
        m = menus_.AddedBassCurves1;
        break;
    case MenuRole::Config:
        m = menus_.Config1;
        break;
    case MenuRole::Help:
        m = menus_.HelpMenu;
        break;
    }
    if (m == nullptr) return nullptr;
    m->menuAction()->setEnabled(true); // a menu left disabled while it was empty
    // The menu is the parent, so it owns the entry: clearing or deleting the menu deletes the
    // action, and a pointer kept by the caller is then no longer valid.
    QAction* a = new QAction(caption, m);
    // "File" ends with a separator and "Exit": a feature's entries go above them.
    const QList<QAction*> items = m->actions();
    // As built, File has ten items: eight commands, the separator at index 8 and "Exit" at 9. A
    // new entry goes in before index 8, the next one before the separator again, so features'
    // entries keep the order they were added in.
    if (m == menus_.File1 && items.size() >= 2 && items.back()->text() == "Exit")
        m->insertAction(items[items.size() - 2], a);
    else
        m->addAction(a);
    if (onTrigger) QObject::connect(a, &QAction::triggered, this, [f = std::move(onTrigger)] { f(); });
    return a;
}

// Changing the parent hides a widget even if it was visible, so the caller has to show it
// afterwards. The parent link is also what CloseOtherWindows follows to find the window.
void TEasyAnalyzerForm::AddWindow(QWidget* window) {
    if (window == nullptr) return;
    // A child with the window flag stays a window of its own, above the main window, and goes with it.
    window->setParent(this, window->windowFlags() | Qt::Window);
}

// These handlers add to the one that SetMessageHandler keeps for an event and do not replace it;
// OnEngineMessage runs them after it.
void TEasyAnalyzerForm::OnEngineMessage(EngineEvent event,
                                        std::function<void(const EngineMessage&)> handler) {
    if (handler) featureHandlers_.emplace(event, std::move(handler));
}

void TEasyAnalyzerForm::OnLiveUpdate(std::function<void(const LiveUpdateInfo&)> handler) {
    if (handler) liveUpdateHandlers_.push_back(std::move(handler));
}

void TEasyAnalyzerForm::LiveUpdateDone(const LiveUpdateInfo& info) {
    if (closed_) return;
    for (const auto& h : liveUpdateHandlers_) h(info);
}

void TEasyAnalyzerForm::SetRunning(bool run) {
    if (ChartControls != nullptr) ChartControls->sbPauseClick(run);
}

bool TEasyAnalyzerForm::Running() const {
    return !life_.IsPaused.load();
}

void TEasyAnalyzerForm::HoldShownResult(bool hold) {
    life_.ResultHeld.store(hold);
}

// Only a real change is passed on, and the sense turns round on the way: paused = true becomes
// ShowRunState(false).
void TEasyAnalyzerForm::FollowPlayPaused(bool paused) {
    if (ChartControls != nullptr && life_.IsPaused.load() != paused) ChartControls->ShowRunState(!paused);
}

bool TEasyAnalyzerForm::MainKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    return ChartControls != nullptr && ChartControls->FormKeyDn(key, modifiers);
}

void TEasyAnalyzerForm::ShowHelp() {
    if (menus_.Help1 != nullptr) menus_.Help1->trigger();
}

void TEasyAnalyzerForm::ShowAbout() {
    if (menus_.About1 != nullptr) menus_.About1->trigger();
}

} // namespace kel
