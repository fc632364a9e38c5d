#include "widgets/EditReal.h"

#include "dsp/Colors.h"
#include "dsp/Rounding.h"
#include "io/DataMathText.h"
#include "widgets/InputNote.h"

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
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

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

int PrefixExponent(QChar c) {
    switch (c.unicode()) {
    case 'G':
        return 9;
    case 'M':
        return 6;
    case 'k':
        return 3;
    case 'm':
        return -3;
    case 'u':
        return -6;
    case 'n':
        return -9;
    case 'p':
        return -12;
    default:
        return 0;
    }
}

// Units in their usual spellings: those of the program's boxes and the common ones an operator may type.
// Spellings of one quantity share a kind; exp10 is the spelling's power of ten against the kind's base
// ("msec" is -3 against seconds); prefixed: the unit takes a prefix letter ("ms", "kHz", "mW").
struct UnitSpelling {
    const char* name;
    int kind;
    int exp10;
    bool prefixed;
};
enum UnitKind {
    ukSeconds = 1,
    ukHertz,
    ukDecibel,
    ukDbPerOctave,
    ukWatt,
    ukVolt,
    ukOhm,
    ukPascal,
    ukMinute,
    ukPercent,
    ukPpm,
    ukDegree,
    ukInch,
    ukLength,
    ukFoot
};
constexpr UnitSpelling kUnits[] = {
    {"s", ukSeconds, 0, true},
    {"sec", ukSeconds, 0, false},
    {"secs", ukSeconds, 0, false},
    {"second", ukSeconds, 0, false},
    {"seconds", ukSeconds, 0, false},
    {"msec", ukSeconds, -3, false},
    {"usec", ukSeconds, -6, false},
    {"Hz", ukHertz, 0, true},
    {"dB", ukDecibel, 0, false},
    {"dBSPL", ukDecibel, 0, false},
    {"dB/oct", ukDbPerOctave, 0, false},
    {"dB/octave", ukDbPerOctave, 0, false},
    {"W", ukWatt, 0, true},
    {"V", ukVolt, 0, true},
    {"Vrms", ukVolt, 0, true},
    {"Ohm", ukOhm, 0, true},
    {"Pa", ukPascal, 0, true},
    {"min", ukMinute, 0, false},
    {"%", ukPercent, 0, false},
    {"ppm", ukPpm, 0, false},
    {"deg", ukDegree, 0, false},
    {"in", ukInch, 0, false},
    {"cm", ukLength, -2, false},
    {"mm", ukLength, -3, false},
    {"ft", ukFoot, 0, false},
};

const UnitSpelling* FindUnit(const QString& u) {
    for (const UnitSpelling& k : kUnits)
        if (u.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
}

// A typed unit read against the box's unit: its power of ten against the box's unit and whether it
// carries a prefix ("kHz" in a box of Hz: 3, prefixed; "5 s" in a box of msec: 3).
struct UnitReading {
    bool own = false;   // the box's unit, in a spelling of its own
    bool known = false; // some unit (else: no unit at all, just not a number)
    int exp10 = 0;
    bool prefixed = false;
};

UnitReading ReadUnit(const QString& typed, const QString& boxUnit) {
    UnitReading r;
    if (!boxUnit.isEmpty() && typed.compare(boxUnit, Qt::CaseInsensitive) == 0) {
        r.own = r.known = true;
        return r;
    }
    const UnitSpelling* box = boxUnit.isEmpty() ? nullptr : FindUnit(boxUnit);
    // A unit spelling, or a prefix letter (case matters: "m" and "M") before one that takes it.
    const auto read = [](const QString& t, const UnitSpelling*& spelling, int& prefixExp) {
        spelling = FindUnit(t);
        prefixExp = 0;
        if (spelling) return true;
        if (t.size() < 2 || !IsPrefixLetter(t[0])) return false;
        spelling = FindUnit(t.mid(1));
        if (!spelling || !spelling->prefixed) return false;
        prefixExp = PrefixExponent(t[0]);
        return true;
    };
    const UnitSpelling* spelling = nullptr;
    int prefixExp = 0;
    if (!read(typed, spelling, prefixExp)) return r; // no unit ("1k5", "12a3")
    r.known = true;
    if (box && spelling->kind == box->kind) {
        r.own = true;
        r.exp10 = prefixExp + spelling->exp10 - box->exp10;
        r.prefixed = prefixExp != 0;
    }
    return r;
}

struct NumberText {
    std::string mantissa; // optional "-", digits with at most one "."
    long exponent = 0;    // the power of ten typed, held within +-100000
    bool digits = false;  // the mantissa has a digit
    bool hasExponent = false;
};

// Parses the number at the front of s: an optional "-", digits with one ".", an optional power of ten.
// Answers where it ends, or -1 when what stands there cannot be a number's end ("1e", "1.2.3").
int ReadNumber(const QString& s, NumberText& n, EditRealWhy& why) {
    int i = 0;
    if (i < s.size() && s[i] == QLatin1Char('-')) n.mantissa += s[i++].toLatin1();
    const auto isDigit = [&](int at) {
        return at < s.size() && s[at] >= QLatin1Char('0') && s[at] <= QLatin1Char('9');
    };
    while (isDigit(i)) {
        n.mantissa += s[i++].toLatin1();
        n.digits = true;
    }
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        n.mantissa += s[i++].toLatin1();
        while (isDigit(i)) {
            n.mantissa += s[i++].toLatin1();
            n.digits = true;
        }
        if (n.digits && i < s.size() && s[i] == QLatin1Char('.')) {
            why = EditRealWhy::TwoMarks;
            return -1;
        }
    }
    if (n.digits && i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        int sign = 1;
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
            sign = s[i++] == QLatin1Char('-') ? -1 : 1;
        if (!isDigit(i)) return -1;
        while (isDigit(i)) n.exponent = std::min(100000L, n.exponent * 10 + (s[i++].unicode() - '0'));
        n.exponent *= sign;
        n.hasExponent = true;
        if (i < s.size() && s[i] == QLatin1Char('.')) return -1; // "1e3.5"
    }
    return i;
}

// The number times ten to the power shift, read exactly as a decimal ("2.2" and "k" is 2200, not
// 2200.0000000000005); beyond any double: +-infinity, below the smallest: 0.
double DecimalValue(const NumberText& n, long shift) {
    const bool negative = !n.mantissa.empty() && n.mantissa[0] == '-';
    std::string digits = n.mantissa.substr(negative ? 1 : 0);
    if (digits.front() == '.') digits.insert(0, "0");
    if (digits.back() == '.') digits.pop_back();
    const std::string text = digits + "e" + std::to_string(n.exponent + shift);
    double v = 0;
    const auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Where the first digit that is not 0 stands against the decimal mark tells which way.
        const std::size_t point = std::min(digits.find('.'), digits.size());
        const std::size_t first = digits.find_first_of("123456789");
        long magnitude =
            first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
        magnitude += n.exponent + shift;
        v = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (ec != std::errc{}) {
        v = 0;
    }
    return negative ? -v : v;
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

namespace {

bool IsWhite(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF); // a byte-order mark pasted from a file counts as none
}

// The entry as it is read: without white space, "," as ".", a doubled mark once ("1..5"), a typographic
// minus as "-", and a leading "+" dropped ("+440"; not "+" alone, nor "+-3").
QString Normalised(const QString& entry) {
    QString t;
    for (QChar c : entry) {
        if (IsWhite(c)) continue;
        if (c == QChar(0x2212)) c = QLatin1Char('-');
        if (IsDecimalMark(c)) {
            if (!t.isEmpty() && t.back() == QLatin1Char('.')) continue;
            c = QLatin1Char('.');
        }
        t += c;
    }
    if (t.size() > 1 && t[0] == QLatin1Char('+') && t[1] != QLatin1Char('+') && t[1] != QLatin1Char('-'))
        t.remove(0, 1);
    return t;
}

} // namespace

EditRealParse ParseEditRealText(const QString& text, bool intOnly, double minValue, double maxValue,
                                bool engUnits, const QString& units) {
    // The entry is what stands before the units the field shows ("[Hz]"); all of it must read as a
    // number, so that nothing typed is quietly left out ("1k5" is no 1000, "1x5" no 1).
    const QString t = Normalised(text.left(text.indexOf(QLatin1Char('['))));
    EditRealParse r;
    NumberText n;
    const int end = ReadNumber(t, n, r.why);
    if (end < 0) return r;
    // After the number: nothing, a prefix letter, or a unit.
    const QString rest = t.mid(end);
    QString boxUnit = units;
    boxUnit.removeIf([](QChar c) { return IsWhite(c); });
    long shift = 0;
    bool prefixed = false;
    if (rest.isEmpty()) {
    } else if (engUnits && rest.size() == 1 && IsPrefixLetter(rest[0])) {
        shift = PrefixExponent(rest[0]);
        prefixed = true;
    } else {
        const UnitReading u = ReadUnit(rest, boxUnit);
        if (!u.own) {
            if (u.known) {
                r.why = EditRealWhy::WrongUnit;
                r.unit = rest;
            }
            return r;
        }
        shift = u.exp10;
        prefixed = u.prefixed;
    }
    double value = 0;
    if (!n.digits) {
        // ".", "-.", "-" and a prefix alone ("k", "kHz") read as 1; nothing else without a digit.
        const bool one =
            n.mantissa == "." || n.mantissa == "-." || n.mantissa == "-" || (n.mantissa.empty() && prefixed);
        if (!one) return r;
        value = std::pow(10.0, static_cast<double>(shift));
    } else {
        value = DecimalValue(n, shift);
    }
    if (intOnly && std::isfinite(value) && value != std::nearbyint(value)) {
        r.why = EditRealWhy::NotWhole;
        return r;
    }
    r.why = EditRealWhy::None;
    r.value = value;
    r.status = value > maxValue ? veAboveMax : value >= minValue ? kParseValid : veBelowMin;
    return r;
}

QString EditRealRefusalText(const EditRealParse& p, const QString& kept, const QString& lowest,
                            const QString& highest, const QString& boxUnits) {
    QString why;
    if (p.status == veAboveMax) {
        why = QStringLiteral("Above the highest value, ") + highest;
    } else if (p.status == veBelowMin) {
        why = QStringLiteral("Below the lowest value, ") + lowest;
    } else {
        switch (p.why) {
        case EditRealWhy::NotWhole:
            why = QStringLiteral("Not a whole number");
            break;
        case EditRealWhy::TwoMarks:
            why = QStringLiteral("Two decimal marks (\",\" is one too)");
            break;
        case EditRealWhy::WrongUnit:
            why = QStringLiteral("Wrong unit \"") + p.unit + QStringLiteral("\" (this box takes ") +
                  (boxUnits.isEmpty() ? QStringLiteral("a plain number") : boxUnits) + QLatin1Char(')');
            break;
        default:
            why = QStringLiteral("Not a number");
            break;
        }
    }
    return why + QStringLiteral(": the value stays ") + kept;
}

QString EditRealRefusalText(const EditRealParse& p, double kept, double minValue, double maxValue,
                            const EditRealFormat& f) {
    return EditRealRefusalText(p, EditRealText(kept, f), EditRealText(minValue, f), EditRealText(maxValue, f),
                               f.showUnits ? f.units : QString());
}

EditRealClean CleanEditRealText(const QString& text, int caret, bool engUnits, bool showUnits,
                                const QString& units) {
    // Tidying only changes how the entry looks, never what it reads as: every character that may
    // change the reading stays, so that the parse sees what was typed and refuses what is no number.
    // What stands after the units shown was typed there: it joins the number, where it is seen and read.
    QString typed = text;
    const int open = static_cast<int>(text.indexOf(QLatin1Char('[')));
    if (open >= 0) {
        const int close = static_cast<int>(text.indexOf(QLatin1Char(']'), open));
        const int tail = close < 0 ? static_cast<int>(text.size()) : close + 1;
        typed = text.left(open) + text.mid(tail);
        if (caret > open) caret = caret >= tail ? caret - (tail - open) : open;
    }
    QString out;
    for (int i = 0; i < typed.size(); ++i) {
        const QChar c = typed[i];
        bool keep = true;
        bool movesCaret = true;
        if (IsDecimalMark(c)) {
            keep = out.isEmpty() || out.back() != QLatin1Char('.'); // a doubled mark counts once
        } else if (IsWhite(c)) {
            keep = c == QLatin1Char(' ') && engUnits && i + 1 < typed.size() && IsPrefixLetter(typed[i + 1]);
            movesCaret = c != QLatin1Char(' ');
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
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { KeepCaretInNumber(); });
}

void TEditReal::KeepCaretInNumber() {
    // A click at the right end of "50 [Hz]" puts the caret after the digits: the keys typed then are
    // seen where they go and read as they are seen. A selection may take in the units (to replace all).
    if (hasSelectedText()) return;
    const QString t = text();
    int end = static_cast<int>(t.indexOf(QLatin1Char('[')));
    if (end < 0) return;
    while (end > 0 && t[end - 1] == QLatin1Char(' ')) --end;
    if (cursorPosition() > end) setCursorPosition(end);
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
    return ParseEditRealText(text(), format_.intOnly, minValue_, maxValue_, format_.engUnits,
                             format_.showUnits ? format_.units : QString());
}

QString TEditReal::ShownNote() const {
    return note_ ? note_->Shown() : QString();
}

void TEditReal::AcceptText() {
    const EditRealParse p = ParseText();
    if (p.status == kParseValid) {
        // A new value ends the note of an earlier refusal; the old one confirmed again keeps it.
        if (note_ && p.value != value_) note_->Withdraw();
        value_ = p.value;
        DoValChange();
    } else {
        // The reason stays in view for a while wherever the focus goes next (a tool tip would go with it).
        if (isVisible()) {
            if (!note_) note_ = new InputNote(this);
            note_->Tell(EditRealRefusalText(p, value_, minValue_, maxValue_, format_));
        }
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
    KeepCaretInNumber();
    QLineEdit::paste();
    CleanText();
    AcceptText();
}

void TEditReal::keyPressEvent(QKeyEvent* e) {
    if (!e->isAutoRepeat()) textAtPress_ = text();
    // Whatever put the caret in the units (a click on them), what is typed or pasted goes into the number.
    if (!e->text().isEmpty() && e->text()[0].isPrint()) KeepCaretInNumber();
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        textAtPress_ = text(); // taken (or refused) at once: the key's release tidies nothing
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
        SetBackground(FromBgr(clWhite)); // the typing is discarded, and with it the mark of a bad entry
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
