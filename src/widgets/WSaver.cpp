/*
 * Scales a window's named child controls in proportion to the window's size, working from
 * comma-separated text records of their bounds. SetActive(true) starts it: BuildList writes record
 * 0 for the window and one record per control. The first Show event then runs FirstShow, which
 * checks record 0 and takes the design size from it. Later Show and Resize events reach Scale
 * through eventFilter, and busy_ keeps the resizes made here from entering Scale again. New bounds
 * are computed from the records and not from the last result, so rounding errors do not add up
 * over many resizes.
 */
#include "widgets/WSaver.h"

#include "widgets/Zinifile.h"
#include "widgets/Zstring.h"

#include "dsp/ErrorReporter.h"
#include "dsp/Rounding.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QLayout>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace kel {
namespace {

// Field 0 of record 0. FirstShow compares it exactly, blanks included, before it trusts the list.
const QString kFormTag = QStringLiteral(" ** FORM **");

// Cuts the namespace off, since records and store keys hold the bare class name: "kel::TMain"
// becomes "TMain".
QString ClassName(const QObject* o) {
    QString name = QString::fromLatin1(o->metaObject()->className());
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

int FontHeight(const QWidget* w) {
    return -QFontInfo(w->font()).pixelSize(); // negative: a character height in pixels
}

// The sign is dropped, so -12 and 12 both give 12 pixels. Zero leaves the font alone, because a
// pixel size must be above 0.
void SetFontHeight(QWidget* w, int height) {
    if (height == 0) return;
    QFont f = w->font();
    f.setPixelSize(std::abs(height));
    w->setFont(f);
}

// A control placed by its parent's layout follows the layout (as an aligned control would).
bool LayoutManaged(const QWidget* w) {
    const QWidget* p = w->parentWidget();
    return p && p->layout() && p->layout()->indexOf(const_cast<QWidget*>(w)) >= 0;
}

// Every named child control, depth first.
void ForEachControl(QWidget* root, const std::function<void(QWidget*)>& f) {
    // The loop walks the live child list, so f must not add, delete or restack children. A control
    // without a name is not passed to f, but its children are still visited. A child that is a
    // window of its own is left out with everything in it.
    for (QObject* o : root->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (!w->objectName().isEmpty()) f(w);
        ForEachControl(w, f);
    }
}

// Blanks around the number are accepted. On text that is no whole number out becomes 0 and the
// result is false, so callers must test the result rather than the value.
bool ToInt(const QString& field, int& out) {
    bool ok = false;
    out = field.trimmed().toInt(&ok);
    return ok;
}

int Round(double x) {
    return static_cast<int>(RoundHalfEven(x));
}

} // namespace

// The base class gets no parent at first: otherwise the search for a second sizer among the
// owner's children would find this very object. The sizer joins the owner only once both checks
// have passed, so a throw leaves the window as it was.
TRSWinSizer::TRSWinSizer(QWidget* owner) : QObject(nullptr), form_(owner) {
    if (!owner || !owner->isWindow()) throw std::runtime_error("Owner of WinSizer component must be a form");
    if (owner->findChild<TRSWinSizer*>(QString(), Qt::FindDirectChildrenOnly))
        throw std::runtime_error("WinSizer Component Duplicated in " + owner->objectName().toStdString());
    setParent(owner);
    SetRegistry(rsRegistry);
    designClient_ = form_->size();
    form_->installEventFilter(this);
    restoreAction_ = new QAction(QStringLiteral("Res&tore Form"), this);
    connect(restoreAction_, &QAction::triggered, this, &TRSWinSizer::RestoreForm);
}

TRSWinSizer::~TRSWinSizer() {
    active_ = false;
    if (form_) form_->removeEventFilter(this);
}

// Picks the store name for OpenStore. A program at /opt/app/tool gives "/opt/app/tool.INI" for the
// ini file; for the user settings with a window class TMain it gives "tool\Main", because mid(1)
// drops the first letter.
void TRSWinSizer::SetRegistry(TRSWSRegistry r) {
    registry_ = r;
    const QFileInfo program(QCoreApplication::applicationFilePath());
    if (r == rsIniFile)
        storeName_ = program.path() + QLatin1Char('/') + program.completeBaseName() + ".INI";
    else
        storeName_ = program.completeBaseName() + QLatin1Char('\\') + ClassName(form_).mid(1);
}

std::unique_ptr<ZIFile> TRSWinSizer::OpenStore() const {
    return std::make_unique<ZIFile>(storeName_, false,
                                    registry_ == rsIniFile ? QStringLiteral("INI") : QStringLiteral("REG"));
}

QString TRSWinSizer::KeyPrefix() const {
    return form_->objectName() + QLatin1Char('+') + ClassName(form_);
}

// Builds a record with the fields 0 name, 1 class, 2 scale flag, 3 font flag, 4 left, 5 top, 6
// width, 7 height and 8 font height; Scale and RestoreForm read them by these positions. The font
// flag is YES only for a control with a font set on itself, as others take theirs from the parent.
// A control added later with sizeAll off gets "NO,NO", so Scale passes over it.
QString TRSWinSizer::NewRecord(const QWidget* w, bool sizeAll, bool added) const {
    const bool ownFont = w->testAttribute(Qt::WA_SetFont);
    QString flags;
    if (added)
        flags = !sizeAll  ? QStringLiteral("NO,NO")
                : ownFont ? QStringLiteral("YES,YES")
                          : QStringLiteral("YES,---");
    else
        flags = ownFont ? QStringLiteral("YES,YES") : QStringLiteral("YES,---");
    const QRect g = w->geometry();
    QString rec = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                      .arg(w->objectName(), ClassName(w), flags)
                      .arg(g.left())
                      .arg(g.top())
                      .arg(g.width())
                      .arg(g.height())
                      .arg(FontHeight(w));
    if (added) rec += QStringLiteral(",ADDED");
    return rec;
}

// A control that already has a record with its name and class keeps that record unchanged, with
// flags and bounds; only the others are measured. Records of controls that are gone drop out.
// Record 0 is always written anew and carries the client width and height as fields 9 and 10,
// which FirstShow needs.
void TRSWinSizer::BuildList() {
    QStringList old = info_.RSCHList;
    QStringList list;
    const QRect fg = form_->geometry();
    list << QStringLiteral("%1,%2,---,---,%3,%4,%5,%6,%7,%8,%9")
                .arg(kFormTag, ClassName(form_))
                .arg(fg.left())
                .arg(fg.top())
                .arg(fg.width())
                .arg(fg.height())
                .arg(FontHeight(form_))
                .arg(form_->width())
                .arg(form_->height());
    ForEachControl(form_, [&](QWidget* w) {
        for (const QString& r : old)
            if (GetField(r, 0) == w->objectName() && GetField(r, 1) == ClassName(w)) {
                list << r;
                return;
            }
        list << NewRecord(w, true, false);
    });
    info_.RSCHList = list;
}

void TRSWinSizer::SetActive(bool value) {
    active_ = value;
    if (!value) return;
    BuildList();
    designClient_ = form_->size();
}

// Starts at 1 because record 0 describes the window. Name and class must both match, and the first
// match wins.
int TRSWinSizer::FindRecord(const QWidget* w) const {
    const QString name = w->objectName();
    const QString cls = ClassName(w);
    for (int i = 1; i < info_.RSCHList.size(); ++i)
        if (GetField(info_.RSCHList[i], 0) == name && GetField(info_.RSCHList[i], 1) == cls) return i;
    return -1;
}

// A record 0 with a wrong tag, an unreadable number or a client size of zero or less switches the
// sizer off. This also keeps Scale from dividing by zero.
void TRSWinSizer::FirstShow() {
    const QString form = info_.RSCHList.value(0);
    int cw = 0, ch = 0, h = 0, w = 0;
    if (GetField(form, 0) != kFormTag || !ToInt(GetField(form, 10), ch) || !ToInt(GetField(form, 9), cw) ||
        !ToInt(GetField(form, 7), h) || !ToInt(GetField(form, 6), w) || cw <= 0 || ch <= 0) {
        ReportMessage("WinSizer Component was not initialized correctly!!\r\r->> Toggle ACTIVE, and YES to "
                      "RE-INITIALIZE LIST");
        active_ = false;
        return;
    }
    designClient_ = QSize(cw, ch);
    if (info_.RSRSRstd) form_->setMinimumSize(designClient_);
    restoreAction_->setVisible(info_.RSResetForm);
    firstShowDone_ = true;
    Scale();
}

void TRSWinSizer::Scale() {
    if (busy_ || info_.RSDReSizer || !active_ || designClient_.isEmpty()) return;
    busy_ = true;
    // The layout was made for one screen size; on another, the store learns it and nothing scales.
    {
        // The store lives only inside this block, so it is closed before any scaling starts. With
        // RSSWidth and RSSHeight both 0 and nothing stored, the "0" defaults match and scaling
        // goes on.
        const auto store = OpenStore();
        const QString prefix = KeyPrefix();
        const int sw = store->ReadString("WinSizer", prefix + "ScreenWidth", "0").toInt();
        const int sh = store->ReadString("WinSizer", prefix + "ScreenHeight", "0").toInt();
        if (sw != info_.RSSWidth || sh != info_.RSSHeight) {
            store->WriteString("WinSizer", prefix + "ScreenWidth", QString::number(info_.RSSWidth));
            store->WriteString("WinSizer", prefix + "ScreenHeight", QString::number(info_.RSSHeight));
            busy_ = false;
            return;
        }
    }
    // With RSRSRstd on, the window is first brought back to at least the design size. That resize
    // sends an event back to eventFilter, where busy_ stops a second pass.
    QSize client = form_->size();
    if (info_.RSRSRstd &&
        (client.width() < designClient_.width() || client.height() < designClient_.height())) {
        client = client.expandedTo(designClient_);
        form_->resize(client);
    }
    // Both factors are whole percents. A window 900 high with a design height of 600 gives v =
    // 150; a width of 803 over 800 is 100.375 and becomes 100, so very small changes move nothing.
    const double v = Round(100.0 * client.height() / designClient_.height());
    const double h = Round(100.0 * client.width() / designClient_.width());
    form_->setUpdatesEnabled(false);
    ForEachControl(form_, [&](QWidget* w) {
        int idx = FindRecord(w);
        if (idx < 0) {
            info_.RSCHList << NewRecord(w, info_.RSSizeAll, true);
            idx = static_cast<int>(info_.RSCHList.size()) - 1;
        }
        // This reference is taken only after the possible append above, which may move the list's
        // storage.
        const QString& rec = info_.RSCHList[idx];
        if (GetField(rec, 2) != QLatin1String("YES") || LayoutManaged(w)) return;
        int rl = 0, rt = 0, rw = 0, rh = 0, rf = 0;
        if (!ToInt(GetField(rec, 4), rl) || !ToInt(GetField(rec, 5), rt) || !ToInt(GetField(rec, 6), rw) ||
            !ToInt(GetField(rec, 7), rh) || !ToInt(GetField(rec, 8), rf))
            return; // a record that cannot be read is skipped
        QRect g = w->geometry();
        // A recorded width of 80 at h = 150 gives nw = 120. The width is set after the left edge
        // because setLeft keeps the right edge and so changes the width.
        const int nw = Round(h * rw / 100.0);
        g.setLeft(Round((h * rl - (rw - nw)) / 100.0));
        g.setWidth(nw);
        const bool fontFlag = GetField(rec, 3) == QLatin1String("YES");
        if (fontFlag || info_.RSAdjustHeightData) {
            const int nh = Round(v * rh / 100.0);
            g.moveTop(Round((v * rt - (rh - nh)) / 100.0));
            g.setHeight(nh);
        }
        w->setGeometry(g);
        if (fontFlag) SetFontHeight(w, Round(v * rf / 100.0));
        w->update();
    });
    form_->setUpdatesEnabled(true);
    form_->update();
    busy_ = false;
}

// busy_ is held while the window is resized, so that Scale does not move the controls before they
// get their recorded bounds below. Controls in a layout keep the layout's bounds but still get
// their recorded font height back.
void TRSWinSizer::RestoreForm() {
    const QString form = info_.RSCHList.value(0);
    int w = 0, h = 0, f = 0;
    if (ToInt(GetField(form, 6), w) && ToInt(GetField(form, 7), h)) {
        busy_ = true;
        form_->resize(w, h);
        if (ToInt(GetField(form, 8), f)) SetFontHeight(form_, f);
        busy_ = false;
    }
    ForEachControl(form_, [&](QWidget* c) {
        const int idx = FindRecord(c);
        if (idx < 0) return;
        const QString& rec = info_.RSCHList[idx];
        int rl = 0, rt = 0, rw = 0, rh = 0, rf = 0;
        if (!ToInt(GetField(rec, 4), rl) || !ToInt(GetField(rec, 5), rt) || !ToInt(GetField(rec, 6), rw) ||
            !ToInt(GetField(rec, 7), rh) || !ToInt(GetField(rec, 8), rf))
            return;
        if (!LayoutManaged(c)) c->setGeometry(rl, rt, rw, rh);
        SetFontHeight(c, rf);
    });
    // The size just restored becomes the base of later scaling, so the next Scale at this size
    // works with 100 percent.
    designClient_ = form_->size();
}

// Resizes before the first show are ignored, since FirstShow has not yet checked the list. The
// event is only watched: the window still gets it through the base class result.
bool TRSWinSizer::eventFilter(QObject* watched, QEvent* e) {
    if (watched == form_) {
        switch (e->type()) {
        case QEvent::Show:
            if (active_ && !firstShowDone_)
                FirstShow();
            else if (active_)
                Scale();
            break;
        case QEvent::Resize:
            if (active_ && firstShowDone_) Scale();
            break;
        case QEvent::WindowStateChange: {
            // Restoring from maximised is remembered in the store.
            const bool maximized = form_->isMaximized();
            if (wasMaximized_ && !maximized)
                OpenStore()->WriteString("WinSizer", KeyPrefix() + "Maximized", "FALSE");
            wasMaximized_ = maximized;
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, e);
}

} // namespace kel
