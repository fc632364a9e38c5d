#include "widgets/EditReal.h"

#include "dsp/Colors.h"
#include "dsp/Rounding.h"
#include "io/DataMathText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace kel {
namespace {

constexpr std::int32_t clWhite = 0xFFFFFF;
constexpr std::int32_t clYellow = 0x00FFFF;
constexpr std::int32_t clDisabledEdit = 0xD9F8F9;

QColor FromBgr(std::int32_t bgr) {
    return QColor::fromRgb(RgbHexFromBgr(bgr));
}

bool IsPrefixLetter(QChar c) {
    switch (c.unicode()) {
    case 'G':
    case 'M':
    case 'k':
    case 'm':
    case 'n':
    case 'p':
    case 'u':
        return true;
    default:
        return false;
    }
}

double PrefixMultiplier(QChar c) {
    switch (c.unicode()) {
    case 'G':
        return 1e9;
    case 'M':
        return 1e6;
    case 'k':
        return 1e3;
    case 'm':
        return 1e-3;
    case 'u':
        return 1e-6;
    case 'n':
        return 1e-9;
    case 'p':
        return 1e-12;
    default:
        return 1.0;
    }
}

struct ShownPrefix {
    double scale;
    const char* letter;
};

ShownPrefix PrefixFor(double m) {
    if (m >= 1e9) return {1e-9, "G"};
    if (m >= 1e6) return {1e-6, "M"};
    if (m >= 1e3) return {1e-3, "k"};
    if (m >= 1) return {1, ""};
    if (m >= 1e-3) return {1e3, "m"};
    if (m >= 1e-6) return {1e6, "u"};
    if (m >= 1e-9) return {1e9, "n"};
    return {1e12, "p"};
}

// shown in positional notation with `significant` significant digits, trailing zeros removed.
std::string PlainDigits(double shown, int significant) {
    const int magnitude = shown > 0 ? static_cast<int>(std::floor(std::log10(shown))) : 0;
    const int decimals = std::clamp(significant - 1 - magnitude, 0, 40);
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return "0";
    std::string s(buf, end);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Typed numbers take "." or "," as their decimal mark whatever the locale (a German user types "1,5");
// they are shown and stored with ".". This is the one place where that rule lives.
bool IsDecimalMark(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

// A decimal number as typed: an optional "-", digits with at most one point (at least one digit), and
// an optional power of ten ("1e3", "2.5E-6"; no prefix letter is an "e") with its own sign and digits.
bool IsDecimalNumber(const std::string& s) {
    std::size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

QString UnitsSuffix(bool showUnits, const QString& units) {
    return showUnits ? QLatin1Char('[') + units + QLatin1Char(']') : QString();
}

TEditRealSpin::StepAmountAsker& Asker() {
    static TEditRealSpin::StepAmountAsker asker;
    return asker;
}

} // namespace

QString EditRealText(double value, const EditRealFormat& f) {
    double m = std::fabs(value);
    if (f.intOnly) m = RoundHalfEven(m);
    if (!std::isfinite(m)) m = 0;
    double e = 1e-8;
    std::string digits;
    const char* letter = "";
    double shown = m;
    for (int attempt = 0; attempt < 20; ++attempt) {
        ShownPrefix p{1, ""};
        if (f.engUnits && !(f.intOnly && RoundHalfEven(m) == 0)) p = PrefixFor(m);
        shown = m * p.scale;
        FloatToStrFDot(FloatFormat::General, f.defNumChars, 0, digits, shown);
        letter = p.letter;
        // Rounding carried into the next prefix ("1000 k", or "1E3 k" with fewer digits): nudge the
        // value up so that it takes that prefix.
        double rounded = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), rounded);
        if (!f.engUnits || rounded < 1000 || *letter == 'G') break;
        m = std::fabs(value * (1 + e));
        e *= 10;
    }
    // Values are shown with a prefix, never an exponent: write such numbers out in full with the same
    // significant digits.
    if (digits.find('E') != std::string::npos) digits = PlainDigits(shown, f.defNumChars);
    if (shown < 1e-13) letter = "";
    QString text = value < 0 ? QStringLiteral("-") : QString();
    text += QString::fromStdString(digits) + QLatin1Char(' ') + QLatin1String(letter);
    return text + UnitsSuffix(f.showUnits, f.units);
}

EditRealParse ParseEditRealText(const QString& text, bool intOnly, double minValue, double maxValue,
                                bool engUnits, const QString& units) {
    // The entry is what stands before the units the field shows ("[Hz]"); all of it must read as a
    // number, so that nothing typed is quietly left out ("1k5" is no 1000, "1x5" no 1).
    QString t = text.left(text.indexOf(QLatin1Char('[')));
    t.remove(QLatin1Char(' '));
    for (QChar& c : t)
        if (IsDecimalMark(c)) c = QLatin1Char('.');
    // The box's own units typed out ("440 Hz", "2.2 kHz") say nothing more.
    QString u = units;
    u.remove(QLatin1Char(' '));
    if (!u.isEmpty() && t.size() > u.size() && t.endsWith(u, Qt::CaseInsensitive)) t.chop(u.size());
    double mult = 1.0;
    bool prefixed = false;
    if (engUnits && !t.isEmpty() && IsPrefixLetter(t.back())) {
        mult = PrefixMultiplier(t.back());
        prefixed = true;
        t.chop(1);
    }
    double number = 0;
    if ((t.isEmpty() && prefixed) || t == QLatin1String(".") || t == QLatin1String("-.") ||
        t == QLatin1String("-")) {
        number = 1.0; // "k" alone is 1000
    } else {
        // Nothing typed, a letter inside the number ("1k5"), a prefix letter where the box takes none or
        // a broken exponent ("1e") is no number.
        const std::string s = t.toStdString();
        if (!IsDecimalNumber(s)) return {veNotANumber, 0};
        const auto [ptr, ec] =
            std::from_chars(s.data(), s.data() + s.size(), number, std::chars_format::general);
        if (ec != std::errc{} || ptr != s.data() + s.size() || !std::isfinite(number))
            return {veNotANumber, 0};
    }
    double value = number * mult;
    if (!std::isfinite(value)) return {veNotANumber, 0};
    // Rounded as a double: a huge typed value cannot overflow an integer conversion.
    if (intOnly) value = RoundHalfEven(value);
    if (value > maxValue) return {veAboveMax, value};
    if (value >= minValue) return {kParseValid, value};
    return {veBelowMin, value};
}

QString EditRealRefusalText(int status, double kept, double minValue, double maxValue,
                            const EditRealFormat& f) {
    QString why;
    if (status == veAboveMax)
        why = QStringLiteral("Above the highest value, ") + EditRealText(maxValue, f);
    else if (status == veBelowMin)
        why = QStringLiteral("Below the lowest value, ") + EditRealText(minValue, f);
    else
        why = QStringLiteral("Not a number");
    return why + QStringLiteral(": the value stays ") + EditRealText(kept, f);
}

EditRealClean CleanEditRealText(const QString& text, int caret, bool engUnits, bool showUnits,
                                const QString& units) {
    // Tidying only changes how the entry looks, never what it reads as: every character that may
    // change the reading stays, so that the parse sees what was typed and refuses what is no number.
    QString out;
    bool havePoint = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('[')) break; // the units the field shows, written anew below
        bool keep = true;
        bool movesCaret = true;
        if (IsDecimalMark(c)) {
            keep = !havePoint;
            havePoint = true;
        } else if (c == QLatin1Char(' ')) {
            keep = engUnits && i + 1 < text.size() && IsPrefixLetter(text[i + 1]);
            movesCaret = false;
        }
        if (keep)
            out += IsDecimalMark(c) ? QChar(QLatin1Char('.')) : c;
        else if (movesCaret && i < caret)
            --caret;
    }
    int numberEnd = 0;
    if (engUnits && !out.isEmpty() && IsPrefixLetter(out.back())) {
        if (out.size() > 1 && out[out.size() - 2] != QLatin1Char(' ')) {
            const int at = static_cast<int>(out.size()) - 1;
            out.insert(at, QLatin1Char(' '));
            if (caret > at) ++caret;
        }
        numberEnd = static_cast<int>(out.size());
    } else {
        numberEnd = static_cast<int>(out.size());
        out += QLatin1Char(' ');
    }
    caret = std::clamp(caret, 0, numberEnd);
    return {out + UnitsSuffix(showUnits, units), caret};
}

void SplitDecade(double x, bool pattern125, double& decade, int& digit) {
    const int sign = x < 0 ? -1 : 1;
    const double a = std::fabs(x);
    if (a < 1e-20) {
        decade = 1e-20;
        digit = sign;
        return;
    }
    int k = static_cast<int>(std::floor(std::log10(a)));
    double scaled = a / std::pow(10.0, k);
    if (scaled < 1) {
        --k;
        scaled = a / std::pow(10.0, k);
    } else if (scaled >= 10) {
        ++k;
        scaled = a / std::pow(10.0, k);
    }
    if (scaled >= 9.999999999999) {
        ++k;
        scaled = 1;
    }
    decade = std::pow(10.0, k);
    int d = 0;
    if (pattern125) {
        d = scaled < 1.5 ? 1 : scaled < 3.5 ? 2 : 5;
    } else {
        d = 9;
        for (int u = 1; u <= 8; ++u)
            if (scaled < u + 0.5) {
                d = u;
                break;
            }
    }
    digit = sign * d;
}

// ---------------------------------------------------------------------------------------------
// TEditReal

TEditReal::TEditReal(QWidget* parent) : QLineEdit(parent) {
    SetBackground(FromBgr(clWhite));
    ShowValue();
}

void TEditReal::SetBackground(const QColor& c) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, c);
    setPalette(pal);
}

void TEditReal::SetUnderline(bool on) {
    QFont f = font();
    if (f.underline() == on) return;
    f.setUnderline(on);
    setFont(f);
}

void TEditReal::SetRealValue(double v) {
    value_ = v;
    ShowValue();
}

void TEditReal::SetEngUnits(bool v) {
    format_.engUnits = v;
    ShowValue();
}

void TEditReal::SetUnits(const QString& v) {
    format_.units = v;
    ShowValue();
}

void TEditReal::ShowValue() {
    setText(EditRealText(value_, format_));
    SetUnderline(false);
    update();
}

void TEditReal::DoValChange() {
    if (OnValChange) OnValChange(this, value_);
}

void TEditReal::DoValErr(ValErrT err, double value) {
    if (OnValErr) OnValErr(this, err, value);
}

EditRealParse TEditReal::ParseText() const {
    return ParseEditRealText(text(), format_.intOnly, minValue_, maxValue_, format_.engUnits, format_.units);
}

void TEditReal::AcceptText() {
    const EditRealParse p = ParseText();
    if (p.status == kParseValid) {
        value_ = p.value;
        DoValChange();
    } else {
        const QString why = EditRealRefusalText(p.status, value_, minValue_, maxValue_, format_);
        if (isVisible()) QToolTip::showText(mapToGlobal(QPoint(0, height())), why, this, QRect(), 5000);
        DoValErr(static_cast<ValErrT>(p.status), value_);
    }
    SetBackground(FromBgr(clWhite));
    SetUnderline(false);
    ShowValue();
}

void TEditReal::CleanText() {
    SetUnderline(true);
    const EditRealClean c =
        CleanEditRealText(text(), cursorPosition(), format_.engUnits, format_.showUnits, format_.units);
    setText(c.text);
    const EditRealParse p = ParseText();
    SetBackground(FromBgr(p.status == kParseValid ? clWhite : clYellow));
    setCursorPosition(c.caret);
}

void TEditReal::DblClick() {
    if (isFreeing_) return;
    CleanText();
    AcceptText();
    if (OnDblClick) OnDblClick(this);
}

void TEditReal::Paste() {
    QLineEdit::paste();
    CleanText();
    AcceptText();
}

void TEditReal::keyPressEvent(QKeyEvent* e) {
    if (!e->isAutoRepeat()) textAtPress_ = text();
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
    // Enter and Esc belong to the field (handled on release), not to the dialog around it.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        e->accept();
        break;
    default:
        break;
    }
}

void TEditReal::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    int key = e->key();
    if (OnKeyUp) OnKeyUp(key, e->modifiers());
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        AcceptText();
        break;
    case Qt::Key_Escape:
        ShowValue();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        DblClick();
        break;
    default:
        // A key that left the text as it was (Ctrl+A, a modifier) keeps the selection it made.
        if (text() != textAtPress_) CleanText();
        break;
    }
    e->accept();
}

void TEditReal::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    DblClick();
}

void TEditReal::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    if (OnClick) OnClick(this);
}

void TEditReal::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A context menu or a window switch is no leaving of the field.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
    if (OnExit)
        OnExit();
    else
        DblClick();
}

void TEditReal::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("edit-paste")) {
            a->disconnect();
            connect(a, &QAction::triggered, this, &TEditReal::Paste);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// ---------------------------------------------------------------------------------------------
// TEditRealSpin

TEditRealSpin::TEditRealSpin(QWidget* parent) : QWidget(parent) {
    upDown_ = new QWidget(this);
    upDown_->setObjectName(QStringLiteral("UpDown"));
    upDown_->setFocusPolicy(Qt::ClickFocus);
    upDown_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* udLayout = new QVBoxLayout(upDown_);
    udLayout->setContentsMargins(0, 0, 0, 0);
    udLayout->setSpacing(0);
    auto* up = new QToolButton(upDown_);
    auto* down = new QToolButton(upDown_);
    up->setObjectName(QStringLiteral("UpDownUp"));
    down->setObjectName(QStringLiteral("UpDownDown"));
    for (QToolButton* b : {up, down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        b->setContextMenuPolicy(Qt::NoContextMenu);
        udLayout->addWidget(b);
    }
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, [this] { StepClick(+1, QGuiApplication::keyboardModifiers()); });
    connect(down, &QToolButton::clicked, this,
            [this] { StepClick(-1, QGuiApplication::keyboardModifiers()); });
    connect(upDown_, &QWidget::customContextMenuRequested, this, [this] { ShowStepMenu(); });
    // A step leaves the focus on the up-down: the arrow and page keys go on stepping there.
    upDown_->installEventFilter(this);

    edit_ = new TEditReal(this);
    edit_->setObjectName(QStringLiteral("EditReal"));
    edit_->OnKeyUp = [this](int& key, Qt::KeyboardModifiers mods) { KeyHandler(key, mods); };
    edit_->OnExit = [this] {
        if (!edit_->IsFreeing()) edit_->DblClick();
    };

    dotSpin_ = new QWidget(this);
    dotSpin_->setObjectName(QStringLiteral("DotSpin"));
    auto* dsLayout = new QVBoxLayout(dotSpin_);
    dsLayout->setContentsMargins(0, 0, 0, 0);
    dsLayout->setSpacing(0);
    auto* dsUp = new QToolButton(dotSpin_);
    auto* dsDn = new QToolButton(dotSpin_);
    dsUp->setObjectName(QStringLiteral("DotSpinUp"));
    dsDn->setObjectName(QStringLiteral("DotSpinDown"));
    for (QToolButton* b : {dsUp, dsDn}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        dsLayout->addWidget(b);
    }
    dsUp->setArrowType(Qt::UpArrow);
    dsDn->setArrowType(Qt::DownArrow);
    connect(dsUp, &QToolButton::clicked, this, [this] {
        if (OnDotSpinUp) OnDotSpinUp(this);
    });
    connect(dsDn, &QToolButton::clicked, this, [this] {
        if (OnDotSpinDn) OnDotSpinDn(this);
    });
    dotSpin_->setVisible(false);

    resize(kUpDownWidth + 121 + kDotSpinWidth, 18);
}

TEditRealSpin::~TEditRealSpin() {
    // Leaving the field while the control goes away commits nothing.
    edit_->OnExit = nullptr;
    edit_->SetIsFreeing(true);
}

void TEditRealSpin::SetRealValue(double v) {
    returnValue_ = edit_->RealValue();
    lastDir_ = 0;
    edit_->SetRealValue(v);
}

void TEditRealSpin::SetIntOnly(bool v) {
    edit_->SetIntOnly(v);
    if (v && (stepMode_ == smLog || stepMode_ == smReal)) stepMode_ = smIntRound;
}

void TEditRealSpin::SetStepMode(StepModeT m) {
    stepMode_ = m;
    lastDir_ = 0;
    if (m == smLog || m == smReal) edit_->SetIntOnly(false);
}

void TEditRealSpin::SetEnabled(bool v) {
    edit_->SetBackground(FromBgr(v ? clWhite : clDisabledEdit));
    edit_->update();
    edit_->setEnabled(v);
    upDown_->setEnabled(v);
}

void TEditRealSpin::SetVisible(bool v) {
    edit_->setVisible(v);
    upDown_->setVisible(v);
    dotSpin_->setVisible(v && showDotSpin_);
}

void TEditRealSpin::SetShowHint(bool v) {
    // Hints are tool tips: when on, the up-down shows the edit's text too.
    upDown_->setToolTip(v ? edit_->toolTip() : QString());
}

void TEditRealSpin::SetShowDotSpin(bool v) {
    showDotSpin_ = v;
    Relayout(width(), height());
}

QSize TEditRealSpin::sizeHint() const {
    return {0, edit_->sizeHint().height()};
}

QSize TEditRealSpin::minimumSizeHint() const {
    return sizeHint();
}

void TEditRealSpin::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Relayout(width(), height());
}

void TEditRealSpin::Relayout(int w, int h) {
    dotSpin_->setVisible(showDotSpin_ && edit_->isVisibleTo(this));
    const int ud = w == 0 ? 0 : kUpDownWidth;
    const int ds = w == 0 ? 0 : kDotSpinWidth;
    const int ew = std::max(0, w - ud - (showDotSpin_ ? ds : 0));
    upDown_->setGeometry(0, 0, ud, h);
    edit_->setGeometry(ud, 0, ew, h);
    dotSpin_->setGeometry(ud + ew, 0, ds, h);
}

void TEditRealSpin::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    if (dy == 0) {
        QWidget::wheelEvent(e);
        return;
    }
    int key = dy > 0 ? Qt::Key_Up : Qt::Key_Down;
    KeyHandler(key, e->modifiers());
    e->accept();
}

bool TEditRealSpin::eventFilter(QObject* watched, QEvent* e) {
    if (watched != upDown_ || e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    int key = k->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp && key != Qt::Key_PageDown)
        return false;
    // Held down, the key repeats its step as a held up-down button does.
    KeyHandler(key, k->modifiers());
    return true;
}

void TEditRealSpin::KeyHandler(int& key, Qt::KeyboardModifiers mods) {
    if (key == Qt::Key_PageUp || key == Qt::Key_Up) {
        StepClick(+1, mods);
        key = Qt::Key_Control;
    } else if (key == Qt::Key_PageDown || key == Qt::Key_Down) {
        StepClick(-1, mods);
        key = Qt::Key_Control;
    } else {
        lastDir_ = 0;
    }
}

double TEditRealSpin::Candidate(int dir, StepModeT mode, double v, double b, double g, double g0) const {
    switch (mode) {
    case smIntRound:
        return RoundHalfEven(v + dir * cardInc_);
    case sm125:
    case sm12345: {
        double D = 1;
        int d = 0;
        SplitDecade(v, mode == sm125, D, d);
        if (D < 1e-15) {
            D = 1;
            d = 0;
        }
        const int u = std::abs(d);
        double f = 0;
        if (mode == sm125) {
            if (dir > 0) {
                if (d > 0)
                    f = u == 1 ? 2 : u == 2 ? 5 : u == 5 ? 10 : 1;
                else if (d < 0)
                    f = u == 1 ? -0.5 : u == 2 ? -1 : u == 5 ? -2 : 1;
                else
                    f = 1;
            } else {
                if (d < 0)
                    f = u == 1 ? -2 : u == 2 ? -5 : u == 5 ? -10 : -1;
                else
                    f = u == 1 ? 0.5 : u == 2 ? 1 : u == 5 ? 2 : -1;
            }
        } else {
            if (dir > 0)
                f = d >= 0 ? u + 1 : (u == 1 ? -0.9 : 1 - u);
            else
                f = d < 0 ? -(u + 1) : (u == 1 ? 0.9 : u - 1.0);
        }
        return f * D;
    }
    case smLog: {
        const double f = std::pow(realMult_, b);
        if (dir > 0) {
            if (v > 0) return v * f;
            if (v < 0) {
                const double n = v / f;
                return n > -g0 ? 0 : n;
            }
            return g0;
        }
        if (v > 0) {
            const double n = v / f;
            return n < g0 ? 0 : n;
        }
        if (v < 0) return v * f;
        return -g0;
    }
    case smReal:
        return v + dir * b * realInc_;
    case smFine:
        return v;
    }
    (void)g;
    return v;
}

void TEditRealSpin::StepClick(int dir, Qt::KeyboardModifiers mods) {
    dir = dir >= 0 ? +1 : -1;
    // 1. Modifier keys scale the step.
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const double b = (shift && ctrl) ? 10 : shift ? 2 : ctrl ? 0.5 : alt ? 0.1 : 1;
    const double g0 = std::max(1e-12, minMag_);

    // 4. Fine resolution goes to the owner's handlers when it has them.
    if (stepMode_ == smFine) {
        if (dir > 0 && OnDotSpinUp) {
            OnDotSpinUp(this);
            return;
        }
        if (dir < 0 && OnDotSpinDn) {
            OnDotSpinDn(this);
            return;
        }
    }
    const bool intOnly = edit_->IntOnly();
    const StepModeT mode = (intOnly && stepMode_ != sm125 && stepMode_ != sm12345) ? smIntRound : stepMode_;
    const double g = mode == smReal ? realInc_ * b : mode == smIntRound ? cardInc_ : g0;
    const double v = edit_->RealValue();

    double n = 0;
    if ((dir > 0 && lastDir_ == -1) || (dir < 0 && lastDir_ == +1)) {
        n = returnValue_; // the step reverses the last one
    } else {
        n = Candidate(dir, mode, v, b, g, g0);
        if (intOnly && RoundHalfEven(v) == 0) n = dir * (mode == smIntRound ? cardInc_ : 1);
        if (!intOnly && v == 0) n = dir * g;
        if (!intOnly && dir > 0 && v < 0 && n > -g) n = 0;
        if (!intOnly && dir < 0 && v > 0 && n < g) n = 0;
    }
    // 8. Inverted limits are put right for good.
    if (edit_->MaxValue() < edit_->MinValue()) {
        const double lo = edit_->MaxValue();
        edit_->SetMaxValue(edit_->MinValue());
        edit_->SetMinValue(lo);
    }
    if (intOnly) {
        if (std::fabs(n) < 0.91) n = 0;
        n = RoundHalfEven(n);
    }
    // 10. A step outside the limits leaves the value; it never clamps to a limit.
    if (edit_->MinValue() <= n && n <= edit_->MaxValue()) SetValueAnnounced(n);
    // 11. A value outside the limits (set from code earlier) is brought inside.
    if (edit_->RealValue() < edit_->MinValue())
        SetValueAnnounced(edit_->MinValue());
    else if (edit_->RealValue() > edit_->MaxValue())
        SetValueAnnounced(edit_->MaxValue());

    edit_->SetBackground(FromBgr(clWhite));
    lastDir_ = dir;
    if (edit_->RealValue() != v) returnValue_ = v;
    if (!avoidSetFocus_) upDown_->setFocus(Qt::OtherFocusReason);
}

void TEditRealSpin::SetValueAnnounced(double v) {
    edit_->SetRealValue(v);
    edit_->DoValChange();
}

void TEditRealSpin::SetStepAmountAsker(StepAmountAsker asker) {
    Asker() = std::move(asker);
}

std::optional<double> TEditRealSpin::AskStepAmount(bool intOnly, double initial, double minValue,
                                                   double maxValue, const QString& firstLabel) {
    if (Asker()) return Asker()(this, intOnly, initial, minValue, maxValue, firstLabel);
    double result = initial;
    TForm2 dialog(result, this);
    dialog.EditReal1()->SetIntOnly(intOnly);
    dialog.EditReal1()->SetRealValue(initial);
    dialog.EditReal1()->SetMinValue(minValue);
    dialog.EditReal1()->SetMaxValue(maxValue);
    if (!firstLabel.isEmpty()) dialog.SetFirstLabel(firstLabel);
    QScreen* screen = this->screen();
    dialog.PlaceAt(mapToGlobal(QPoint(0, height())),
                   screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return result;
}

QMenu* TEditRealSpin::BuildStepMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("StepModeMenu"));
    const bool intOnly = edit_->IntOnly();
    auto addMode = [&](const QString& caption, StepModeT checkedMode, auto action) {
        QAction* a = menu->addAction(caption);
        a->setCheckable(true);
        a->setChecked(stepMode_ == checkedMode);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    std::string num;
    addMode(QStringLiteral("&Integer round [+,-]: %1").arg(cardInc_), smIntRound, [this] {
        if (auto v = AskStepAmount(true, cardInc_, 1, 100000, QString())) {
            cardInc_ = static_cast<int>(RoundHalfEven(*v));
            SetStepMode(smIntRound);
        }
    });
    addMode(QStringLiteral("1-2-5 &Pattern"), sm125, [this] {
        SetStepMode(sm125);
        if (OnStepChange) OnStepChange(this);
    });
    addMode(QStringLiteral("highdigit[+,-]"), sm12345, [this] {
        SetStepMode(sm12345);
        if (OnStepChange) OnStepChange(this);
    });
    if (!intOnly) {
        FloatToStrFDot(FloatFormat::Fixed, 15, 5, num, realInc_);
        addMode(QStringLiteral("&Float [+,-]: ") + QString::fromStdString(num), smReal, [this] {
            if (auto v = AskStepAmount(false, realInc_, 1e-6, 100000, QString())) {
                realInc_ = *v;
                SetStepMode(smReal);
            }
            if (OnStepChange) OnStepChange(this);
        });
        FloatToStrFDot(FloatFormat::Fixed, 15, 5, num, realMult_);
        addMode(QStringLiteral(" f&Loat [*,/]: ") + QString::fromStdString(num), smLog, [this] {
            if (auto v = AskStepAmount(false, realMult_, 1.000001, 1000.1,
                                       QStringLiteral("Amount to Multiply or Divide"))) {
                realMult_ = *v;
                SetStepMode(smLog);
            }
            if (OnStepChange) OnStepChange(this);
        });
        if (showDotSpin_)
            addMode(QStringLiteral("fine resolution"), smFine, [this] {
                SetStepMode(smFine);
                if (OnStepChange) OnStepChange(this);
            });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("To Lowest value")), &QAction::triggered, this, [this] {
        SetValueAnnounced(edit_->MinValue());
        lastDir_ = -1;
        returnValue_ = edit_->RealValue();
    });
    connect(menu->addAction(QStringLiteral("To Highest value")), &QAction::triggered, this, [this] {
        SetValueAnnounced(edit_->MaxValue());
        lastDir_ = +1;
        returnValue_ = edit_->RealValue();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("cancel"));
    return menu;
}

void TEditRealSpin::ShowStepMenu() {
    QMenu* menu = BuildStepMenu();
    menu->exec(mapToGlobal(QPoint(0, height())));
    menu->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// TForm2

TForm2::TForm2(double& result, QWidget* parent) : QDialog(parent), result_(result) {
    setWindowTitle(QStringLiteral("customize control"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(177, 96);
    label1_ = new QLabel(QStringLiteral("Amount to Increment or Decrement"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAlignment(Qt::AlignHCenter);
    label1_->setGeometry(0, 2, 177, 14);
    auto* label2 = new QLabel(QStringLiteral("with each spinner click:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setAlignment(Qt::AlignHCenter);
    label2->setGeometry(0, 16, 177, 14);
    edit_ = new TEditReal(this);
    edit_->setObjectName(QStringLiteral("EditReal1"));
    edit_->SetShowUnits(false);
    edit_->setGeometry(38, 32, 103, 21);
    // Enter with an accepted value stores it and closes the dialog with OK; a refused value keeps it open.
    edit_->OnKeyUp = [this](int& key, Qt::KeyboardModifiers) {
        enterPending_ = key == Qt::Key_Return || key == Qt::Key_Enter;
    };
    edit_->OnValChange = [this](TEditReal*, double v) {
        if (!enterPending_) return;
        enterPending_ = false;
        result_ = v;
        accept();
    };
    edit_->OnDblClick = [this](TEditReal*) { enterPending_ = false; };
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setGeometry(14, 62, 70, 25);
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(93, 62, 70, 25);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TForm2::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm2::SetFirstLabel(const QString& text) {
    label1_->setText(text);
}

QString TForm2::FirstLabel() const {
    return label1_->text();
}

void TForm2::PlaceAt(QPoint p, const QRect& screen) {
    if (p.x() + 185 > screen.right()) p.rx() -= 185;
    if (p.y() + 123 > screen.bottom()) p.ry() -= 123;
    move(p);
}

void TForm2::OkClick() {
    enterPending_ = false;
    edit_->Commit();
    result_ = edit_->RealValue();
    accept();
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    edit_->setFocus();
    edit_->selectAll();
}

} // namespace kel
