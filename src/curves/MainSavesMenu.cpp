// The charts' right-click menu of the save commands and their File menu entries.

#include "curves/MainSaves.h"

#include "widgets/KChartView.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace kel {

// Builds a fresh menu for one click and hands it to the caller, or returns null when the chart is
// absent or the click misses the plot area. Install connects the charts' mouse-down signal to this
// method and shows what it returns, so the entries reflect the chart role and AutoInc as they
// stand at that click. The role decides which entries appear: auto-increment and average for the
// frequency response, WAV for impulse response and scope, while text, snapshot and print are
// common to them all. The saving itself happens in the click methods the actions call.
std::unique_ptr<QMenu> TMainSaves::BuildChartPopup(ChartRole Role, int x, int y) {
    KChartView* chart = host_.Features != nullptr ? host_.Features->Chart(Role) : nullptr;
    if (chart == nullptr) return nullptr;
    // The ranges are brought up to date before the pixel is converted, or the click could be
    // tested against stale axis limits.
    chart->UpdateAutomaticRanges();
    const double vx = chart->XScreenToValue(x), vy = chart->YScreenToValue(y);
    auto inside = [](const ChartAxis& a, double v) {
        // An axis may run either way, so its ends are ordered first: with Minimum 100 and Maximum
        // 20, lo is 20 and hi is 100, and 50 counts as inside. Both ends are included.
        const double lo = std::min(a.Minimum(), a.Maximum()), hi = std::max(a.Minimum(), a.Maximum());
        return v >= lo && v <= hi;
    };
    if (!inside(chart->BottomAxis(), vx) || !inside(chart->LeftAxis(), vy)) return nullptr;

    const bool fr = Role == ChartRole::FrequencyResponse;
    const bool ir = Role == ChartRole::ImpulseResponse;
    auto menu = std::make_unique<QMenu>(chart);
    menu->setObjectName("PopupMenu1");
    if (fr && AutoInc.Enabled) {
        QAction* a = menu->addAction(QString("Save Curve to Text File, auto increment (%1)")
                                         .arg(QString::fromStdString(AutoIncFileName(AutoInc))));
        a->setObjectName("SaveTextAuto");
        a->setShortcut(QKeySequence(Qt::Key_Return));
        menu->setDefaultAction(a);
        connect(a, &QAction::triggered, this, [this] { Save1Click(true); });
        // The next file name goes up as the menu is built; the aboutToHide handler below takes it
        // down again.
        if (host_.ShowNextName) host_.ShowNextName(QString::fromStdString(AutoIncFileName(AutoInc)));
    }
    if (fr) {
        QAction* a = menu->addAction(AutoInc.Enabled ? "Configure auto-increment (ON)"
                                                     : "Configure auto-increment (off)");
        a->setObjectName("ConfigAutoInc");
        connect(a, &QAction::triggered, this, [this] { ConfigAutoIncClick(); });
    }
    QAction* text = menu->addAction("Save Curve to Text File");
    text->setObjectName("SavetoTextFile1");
    connect(text, &QAction::triggered, this, [this, ir] { ir ? SaveIR1Click() : Save1Click(false); });
    if (fr) {
        QAction* a = menu->addAction("Save Average Curve to Text File");
        a->setObjectName("SaveAvgPopup");
        connect(a, &QAction::triggered, this, [this] { SaveAverageClick(); });
    }
    if (ir || Role == ChartRole::Scope) {
        QAction* a = menu->addAction("Save to WAV file");
        a->setObjectName("SavetoWAVfile1");
        const WavSource src = ir ? WavSource::ImpulseResponse : WavSource::Scope;
        connect(a, &QAction::triggered, this, [this, src] { SavetoWAVfile1Click(src); });
    }
    QAction* snap = menu->addAction("Save Snapshot to graphic file");
    snap->setObjectName("SaveSnapshot1");
    // Charts other than these two, such as Spectrum or Distortion, take the Page target.
    const SaveTarget target = fr   ? SaveTarget::FrequencyResponse
                              : ir ? SaveTarget::ImpulseResponse
                                   : SaveTarget::Page;
    connect(snap, &QAction::triggered, this, [this, target] { Snapshot1Click(target, false); });
    QAction* print = menu->addAction("Print Form");
    print->setObjectName("Printgraphic1");
    connect(print, &QAction::triggered, this, [this] { Print1Click(); });
    connect(menu.get(), &QMenu::aboutToHide, this, [this] {
        if (host_.ShowNextName) host_.ShowNextName(QString());
    });
    return menu;
}

// Connections are added without a check for earlier ones, so a second call would open two menus
// for one click.
void TMainSaves::Install() {
    FeatureHost* f = host_.Features;
    if (f == nullptr) return;
    for (ChartRole role :
         {ChartRole::FrequencyResponse, ChartRole::ImpulseResponse, ChartRole::Spectrum, ChartRole::Scope,
          ChartRole::Distortion, ChartRole::EnergyTime, ChartRole::BassDecay, ChartRole::BassResponse}) {
        KChartView* chart = f->Chart(role);
        if (chart == nullptr) continue;
        connect(chart, &KChartView::MouseDown, this,
                [this, role, chart](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                    if (b != Qt::RightButton || (m & (Qt::ShiftModifier | Qt::ControlModifier))) return;
                    std::unique_ptr<QMenu> menu = BuildChartPopup(role, x, y);
                    if (!menu) return;
                    // popup returns at once, so a unique_ptr still owning the menu would destroy
                    // it when this handler ends. From here the menu deletes itself on closing, or
                    // goes with the chart, its parent, if that is destroyed first.
                    QMenu* shown = menu.release();
                    shown->setAttribute(Qt::WA_DeleteOnClose);
                    shown->popup(chart->mapToGlobal(QPoint(x, y)));
                });
    }
    f->AddMenuAction(MenuRole::File, "Snap", [this] { Snapshot1Click(SaveTarget::Page, false); });
    f->AddMenuAction(MenuRole::File, "Print Graph", [this] { Snapshot1Click(SaveTarget::Page, true); });
    f->AddMenuAction(MenuRole::File, "Print Form", [this] { Print1Click(); });
    f->AddMenuAction(MenuRole::File, "Printer Setup", [this] { PrinterSetup1Click(); });
}

} // namespace kel
