#pragma once
// A stand-in for the main window as the curve windows see it: no charts, an empty result store, the
// menu entries gathered in one menu (found again by caption) and the windows kept until the test ends.

#include "engine/analysis/ResultStore.h"
#include "features/FeatureHost.h"
#include "widgets/ChartTestApp.h"

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace kel::test {

class WindowTestHost : public FeatureHost {
public:
    KChartView* Chart(ChartRole) const override { return nullptr; }
    const ResultStore& Results() const override { return store; }
    IniFile Settings() const override { return IniFile(std::filesystem::path{}); }
    QAction* AddMenuAction(MenuRole, const QString& caption, std::function<void()> onTrigger) override {
        QAction* a = menu.addAction(caption);
        QObject::connect(a, &QAction::triggered, [f = std::move(onTrigger)] {
            if (f) f();
        });
        return a;
    }
    void AddWindow(QWidget* w) override { windows.emplace_back(w); }
    QAction* Find(const QString& caption) const {
        for (QAction* a : menu.actions())
            if (a->text() == caption) return a;
        return nullptr;
    }

    ResultStore store;
    mutable QMenu menu;
    std::vector<std::unique_ptr<QWidget>> windows;
};

// Base of a fixture whose members are widgets: the application exists before they are made.
struct QtApp {
    QtApp() { EnsureQtApp(); }
};

} // namespace kel::test
