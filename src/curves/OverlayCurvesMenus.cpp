/*
 * Builds the menus for added curves, ETC traces, the live curve and the bass-decay table, and
 * keeps them in step with the curve store. The Build methods create the fixed commands,
 * RebuildEntries adds the entries for the single curves and traces, and ApplyCommandVisibility
 * copies the state of store_ and Main onto the commands. The entry lists are indexed by store
 * slot, so RebuildEntries has to run again when slots are added, removed or moved; RefreshEntries
 * and RefreshEtcEntries only touch up one slot in between. The menus must be built before their
 * entries, because these go into the Remove1 and RemoveEtc submenus made there.
 */
#include "curves/OverlayCurves.h"

#include "curves/ColorSelForm.h"
#include "curves/OverlayCurvesShared.h"
#include "widgets/AppMessage.h"
#include "widgets/KChartView.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace kel {

using overlay::ColorOf;
using overlay::NameNoExt;

namespace {

// The entry picture (menus draw 16 x 16): for list entries a box in the curve's colour holding a dot
// while the curve is shown, over a bar in its colour; for remove entries the bar alone.
QIcon EntryIcon(std::int32_t color, int penWidth, std::optional<bool> shown) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor c = ColorOf(color);
    // The lower edge of the bar stays at row 13 and the bar grows upwards with the pen: width 1
    // fills rows 12 and 13, width 3 fills rows 10 to 13. Widths below 1 are drawn like 1, so the
    // colour can still be seen.
    p.fillRect(QRect(0, 13 - std::max(1, penWidth), 16, std::max(2, penWidth + 1)), c);
    // This asks whether there is a value at all, not whether the value is true: a hidden curve
    // passes false and still gets its box, only without the dot.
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

} // namespace

// The action is owned by m but not yet part of what the menu shows; the caller inserts it and so
// decides its place. Using this as the context of the connection drops the connection when this
// object is destroyed, so a handler that captured this cannot run after that.
QAction* OverlayCurves::NewEntry(QMenu& m, const char* name, const QString& caption,
                                 std::function<void()> onClick) {
    auto* a = new QAction(caption, &m);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(onClick));
    return a;
}

void OverlayCurves::BuildCurvesMenu(QMenu& m) {
    // The commands go ahead of whatever the menu already holds. In an empty menu first is null,
    // and Qt then appends instead of inserting.
    QAction* first = m.actions().isEmpty() ? nullptr : m.actions().first();
    Add1 = NewEntry(m, "Add1", "Add...", [this] { Add1Click(); });
    AddLIVEcurve1 = NewEntry(m, "AddLIVEcurve1", "Add LIVE curve", [this] { AddLIVEcurve1Click(); });
    Loadlist1 = NewEntry(m, "Loadlist1", "Load Curve List", [this] { Loadlist1Click(); });
    saveList1 = NewEntry(m, "saveList1", "Save Curve List", [this] { saveList1Click(); });
    Remove1 = new QMenu("Remove", &m);
    Remove1->setObjectName("Remove1");
    removeAll1 = NewEntry(m, "removeAll1", "Remove All", [this] { removeAll1Click(); });
    HideAll1 = NewEntry(m, "HideAll1", "Hide All", [this] { HideAll1Click(); });
    Showall1 = NewEntry(m, "Showall1", "Show all", [this] { Showall1Click(); });
    Normalize2 = NewEntry(m, "Normalize2", "Normalize (OFF)",
                          [this] { ReferenceClick(AddedCurveStore::Reference::Normalize); });
    Filter2 = NewEntry(m, "Filter2", "Filter (OFF)",
                       [this] { ReferenceClick(AddedCurveStore::Reference::Filter); });
    Sum2 = NewEntry(m, "Sum2", "Sum (OFF)", [this] { ReferenceClick(AddedCurveStore::Reference::Sum); });
    AdjDelay2 = NewEntry(m, "AdjDelay2", "  - Adjust Delay", [] {});
    for (QAction* a : {Normalize2, Filter2, Sum2}) a->setCheckable(true);
    // Each insertion lands directly before first and so after the ones made earlier; the order of
    // these calls is the order on screen.
    m.insertActions(first, {Add1, AddLIVEcurve1, Loadlist1, saveList1});
    m.insertMenu(first, Remove1);
    m.insertActions(first, {removeAll1, HideAll1, Showall1});
    // Counted actions that belong to this menu are moved up, between "Show all" and the reference
    // commands. Null ones and those with another parent are left where they are.
    for (QAction* a : links_.CountedActions)
        if (a != nullptr && a->parent() == &m) {
            m.removeAction(a);
            m.insertAction(first, a);
        }
    m.insertActions(first, {Normalize2, Filter2, Sum2, AdjDelay2});
    if (first != nullptr) m.insertSeparator(first);
    // This separator goes to the very end, so the curve entries that RebuildEntries appends later
    // come below the menu's own items.
    entriesSeparator_ = m.addSeparator();
    // A click on the menu title puts the properties dialog away.
    connect(&m, &QMenu::aboutToShow, this, [this] {
        // The dialog is shared with the ETC traces. While it shows one of those it stays open, as
        // this menu has nothing to do with it.
        if (!colorForm_->EtcMode()) colorForm_->hide();
    });
}

// Unlike BuildCurvesMenu this appends, so the commands follow anything already in the menu and the
// order of the statements is the order on screen.
void OverlayCurves::BuildEtcMenu(QMenu& m) {
    AddEtc = NewEntry(m, "AddEtc", "Add..", [this] { AddEtcClick(); });
    m.addAction(AddEtc);
    RemoveEtc = m.addMenu("Remove");
    RemoveEtc->setObjectName("RemoveEtc");
    RemoveAllEtc = NewEntry(m, "RemoveAllEtc", "Remove All", [this] { RemoveAllEtcClick(); });
    m.addAction(RemoveAllEtc);
    etcSeparator_ = m.addSeparator();
}

void OverlayCurves::BuildMainCurveMenu(QMenu& m) {
    // The live curve's commands replace the menu's placeholders.
    m.clear();
    Normalize1 = NewEntry(m, "Normalize1", "Normalize (OFF)",
                          [this] { MainReferenceClick(MainReference::Normalize); });
    Filter1 = NewEntry(m, "Filter1", "Filter (OFF)", [this] { MainReferenceClick(MainReference::Filter); });
    Sum1 = NewEntry(m, "Sum1", "Sum (OFF)", [this] { MainReferenceClick(MainReference::Sum); });
    AdjDelay1 = NewEntry(m, "AdjDelay1", "   -Adjust Delay", [] {});
    Flip1 = NewEntry(m, "Flip1", "Flip (OFF)", [this] { Flip1Click(); });
    Evaluatewithin1 =
        NewEntry(m, "Evaluatewithin1", "Evaluate within (OFF)", [this] { Evaluatewithin1Click(); });
    for (QAction* a : {Normalize1, Filter1, Sum1, Flip1, Evaluatewithin1}) a->setCheckable(true);
    m.addActions({Normalize1, Filter1, Sum1, AdjDelay1, Flip1, Evaluatewithin1});
    // Hidden from the start; ApplyCommandVisibility shows it according to Main.AdjDelay1Visible.
    AdjDelay1->setVisible(false);
}

void OverlayCurves::BuildBassMenu(QMenu& m) {
    // The bass-decay table has no commands yet: the menu holds the entries only.
    AddBD = NewEntry(m, "AddBD", "Add..", [] {});
    RemoveBD = NewEntry(m, "RemoveBD", "Remove", [] {});
    RemoveAllBD = NewEntry(m, "RemoveAllBD", "Remove All", [] {});
    HideAllBD = NewEntry(m, "HideAllBD", "Hide All", [] {});
    ShowAllBD = NewEntry(m, "ShowAllBD", "Show All", [] {});
    m.addActions({AddBD, RemoveBD, RemoveAllBD, HideAllBD, ShowAllBD});
    m.addSeparator();
}

// Each entry captures its slot number by value, so once slots have moved an old entry would act on
// the wrong curve. For that reason all entries are thrown away and made anew. Filling the lists in
// slot order makes position i the entry of slot i, which RefreshEntries and RefreshEtcEntries rely
// on. If a menu link is null, its lists simply stay empty.
void OverlayCurves::RebuildEntries() {
    auto clear = [](std::vector<QAction*>& v) {
        // Deleting a QAction also takes it out of the menus that show it, so no removeAction is
        // needed. The vector must be emptied afterwards, as it now holds dangling pointers.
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

// Every command pointer is tested first, so commands that are still null are passed over. The
// click handlers also call this as their way out when the user cancels.
void OverlayCurves::ApplyCommandVisibility() {
    const bool any = store_.CurveCommandsVisible;
    for (QAction* a : {saveList1, removeAll1, HideAll1, Showall1, Normalize2, Filter2, Sum2})
        if (a != nullptr) a->setVisible(any);
    if (Remove1 != nullptr) Remove1->menuAction()->setVisible(any);
    for (QAction* a : links_.CountedActions)
        if (a != nullptr) a->setVisible(any);
    auto setRef = [](QAction* a, const TCurveReference& r) {
        if (a == nullptr) return;
        // A checkable action flips its own tick when it is clicked, before the handler has asked
        // anything. Writing the tick back from r.Checked undoes that flip when the reference did
        // not change.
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

// Updates both entries of one curve in place, keeping the actions and the slot they captured. This
// fits only while the slots are the same as at the last RebuildEntries; the label arguments must
// match the ones used there, or captions would change between the two.
void OverlayCurves::RefreshEntries(int Slot) {
    const bool angles = links_.ShowCurveAngles && links_.ShowCurveAngles();
    const auto i = static_cast<std::size_t>(Slot);
    const TAddedCurve& c = store_.AddedCurves[i];
    if (i < AddedListItems.size()) {
        AddedListItems[i]->setText(QString::fromStdString(AddedCurveLabel(c, true, angles)));
        AddedListItems[i]->setIcon(EntryIcon(c.AddedColor, PenWidth(), c.AddedShown || c.AddedSeries.Active));
        // The size test above covers this list too, because RebuildEntries fills both lists in the
        // same pass.
        AddedCurveMenuItems[i]->setText(QString::fromStdString(AddedCurveLabel(c, false, false)));
        AddedCurveMenuItems[i]->setIcon(EntryIcon(c.AddedColor, PenWidth(), std::nullopt));
    }
}

// Only the icons are renewed; a changed name needs RebuildEntries. A negative Slot becomes a huge
// unsigned index and fails the size test before the trace is read.
void OverlayCurves::RefreshEtcEntries(int Slot) {
    const auto i = static_cast<std::size_t>(Slot);
    if (i < AddedEtcItems.size()) {
        const TAddedTrace& t = store_.AddedEtcCurves[i];
        AddedEtcItems[i]->setIcon(EntryIcon(t.Color, 1, t.Shown || t.Series.Active));
        AddedEtcRemoveItems[i]->setIcon(EntryIcon(t.Color, 1, std::nullopt));
    }
}

// The first callback returns how far the chart's top lies below the legend's top, each measured in
// its own window: 120 for the chart and 100 for the legend give 20. It reads legend_, which is
// assigned only after the constructor returns, so the constructor must not call it.
void OverlayCurves::BuildLegend() {
    legend_ = new TLegendPaintBox(
        store_,
        [this] {
            return links_.FrChart->mapTo(links_.FrChart->window(), QPoint(0, 0)).y() -
                   legend_->mapTo(legend_->window(), QPoint(0, 0)).y();
        },
        [this] { return PenWidth(); }, links_.FrBackground, nullptr);
    legend_->setVisible(false);
}

} // namespace kel
