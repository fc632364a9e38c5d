#include "widgets/EditReal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <vector>

namespace kel {
namespace {

EditRealFormat Fmt(const QString& units, bool showUnits = true, bool intOnly = false, bool eng = true,
                   int digits = 8) {
    EditRealFormat f;
    f.units = units;
    f.showUnits = showUnits;
    f.intOnly = intOnly;
    f.engUnits = eng;
    f.defNumChars = digits;
    return f;
}

TEST(EditRealText, Formats) {
    struct Case {
        double value;
        EditRealFormat f;
        const char* text;
    } cases[] = {
        {1500, Fmt("Hz"), "1.5 k[Hz]"},
        {250, Fmt("ms"), "250 [ms]"},
        {-3, Fmt("", false), "-3 "},
        {0, Fmt("Hz"), "0 [Hz]"},
        {0.0025, Fmt("s"), "2.5 m[s]"},
        {47e-9, Fmt("F"), "47 n[F]"},
        {3.3e-12, Fmt("F"), "3.3 p[F]"},
        {1e-15, Fmt("F"), "0.001 p[F]"},
        {2.5e9, Fmt("Hz"), "2.5 G[Hz]"},
        {999.99999999, Fmt("Hz"), "1 k[Hz]"}, // rounding carries into the next prefix
        {999999.99999, Fmt("Hz"), "1 M[Hz]"}, // not "1000 k"
        {999.9, Fmt("V", true, false, true, 3), "1 k[V]"},
        {1500, Fmt("Hz", true, false, false), "1500 [Hz]"}, // prefixes off
        {0.4, Fmt("", false, true), "0 "},                  // whole numbers: 0 takes no prefix
        {2.5, Fmt("dB", true, true), "2 [dB]"},             // rounded half to even
        {1.0 / 3.0, Fmt("x", false), "333.33333 m"},
        // No exponent text, which the field could not read back.
        {1.5e9, Fmt("Hz", true, false, false), "1500000000 [Hz]"},
        {2e18, Fmt("Hz"), "2000000000 G[Hz]"},
        {1.25e-20, Fmt("F"), "0.0000000125 p[F]"},
    };
    for (const auto& c : cases) EXPECT_EQ(EditRealText(c.value, c.f), QString(c.text)) << c.value;
}

// Whatever the field shows, committing it unchanged gives the same value back (8 digits).
TEST(EditRealText, ReadsBackWhatItShows) {
    for (bool eng : {true, false})
        for (double v = 1.234567891e-22; v < 1e22; v *= 7.3)
            for (double sign : {1.0, -1.0}) {
                const QString text = EditRealText(sign * v, Fmt("Hz", true, false, eng));
                const EditRealParse p = ParseEditRealText(text, false, -1e30, 1e30, eng, "Hz");
                ASSERT_EQ(p.status, 3) << text.toStdString();
                EXPECT_NEAR(p.value, sign * v, 1e-7 * v) << text.toStdString();
            }
}

TEST(EditRealParse, StatusAndValue) {
    struct Case {
        const char* text;
        bool intOnly;
        int status;
        double value;
        double maxValue = 10000;
        bool eng = true;
        const char* units = "";
    } cases[] = {
        {"2.2 k[Hz]", false, 3, 2200},
        {"2.2k", false, 3, 2200},
        {"k", false, 3, 1000},
        {"-", false, 3, 1.0},
        {"", false, 2, 0},     // nothing typed is no number (not 1)
        {"[Hz]", false, 2, 0}, // nor are the units alone
        {".", false, 3, 1.0},
        {"-.", false, 3, 1.0},
        {"5m", false, 3, 0.005},
        {" 4 . 5 ", false, 3, 4.5},
        {"1,5", false, 3, 1.5}, // "," is a decimal mark as "." is, whatever the locale
        {"-0,25 k", false, 0, -250},
        {"1..5", false, 3, 1.5}, // a doubled mark counts once
        {"1.2.3", false, 2, 0},  // a second mark after digits is no slip of the finger
        {"1,000.5", false, 2, 0},
        {"1,5,", false, 2, 0},
        {"1-2", false, 2, 0},
        {"1k5", false, 2, 0},
        {"12", false, 1, 12, 10}, // above MaxValue
        {"10", false, 3, 10, 10}, // the limits belong to the range
        {"-20", false, 0, -20},   // below MinValue
        {"1.5G", false, 1, 1.5e9},
        {"2.6", true, 2, 0}, // a fraction where only whole numbers are taken
        {"2.5", true, 2, 0},
        {"2.5k", true, 3, 2500},
        {"1e-3", true, 2, 0},
        {"99999999999999999999G", true, 1, 1e29}, // huge whole numbers are refused, not overflowed
        // A power of ten is part of the number (an "e" is no prefix letter).
        {"1e3", false, 3, 1000},
        {"1E3 [Hz]", false, 3, 1000},
        {"2,5e-3", false, 3, 0.0025},
        {"1e+2", true, 3, 100},
        {"1e9", false, 1, 1e9},
        {"-1e3", false, 0, -1000},
        {"5e-1k", false, 3, 500},
        {"1e", false, 2, 0},
        {"1e-", false, 2, 0},
        {"e3", false, 2, 0},
        {"1e3.5", false, 2, 0},
        {"1e2e3", false, 2, 0},
        {"1e400", false, 1, HUGE_VAL}, // beyond any double: beyond the highest value
        {"-1e400", false, 0, -HUGE_VAL},
        {"1e308G", false, 1, HUGE_VAL},
        {"1e-400", false, 3, 0},
        {"+440", false, 3, 440},
        {"+", false, 2, 0},
        {"+-3", false, 2, 0},
        {"-+3", false, 2, 0},
        {"\t660\n", false, 3, 660},
        {"\u00a0660\u202f", false, 3, 660},
        {"\u22123", false, 0, -3}, // a typographic minus
        // All that is typed before the units shown must read as the number: nothing is left out.
        {"1k5 [Hz]", false, 2, 0},
        {"1x5", false, 2, 0},
        {"5-3", false, 2, 0},
        {"3 sec", false, 2, 0, 10000, true, "Hz"},
        {"5ms", false, 3, 0.005, 10000, true, "sec"},
        {"5 msec", false, 3, 0.005, 10000, false, "sec"},
        {"2 s", false, 3, 2000, 10000, false, "msec"},
        {"5ms", true, 3, 5, 10000, false, "msec"},
        {"94 dB", false, 3, 94, 10000, false, "dB SPL"},
        {"50 mm", false, 3, 5, 10000, false, "cm"},
        {"5 kdB", false, 2, 0, 10000, false, "dB"},
        {"440 Hz", false, 2, 0},                      // units of another box
        {"440 Hz", false, 3, 440, 10000, true, "Hz"}, // the box's own units typed out
        {"2,2kHZ [Hz]", false, 3, 2200, 10000, true, "Hz"},
        {"94 dB SPL", false, 3, 94, 10000, false, "dB SPL"},
        {"Hz", false, 2, 0, 10000, true, "Hz"},
        {"kHz", false, 3, 1000, 10000, true, "Hz"},
        // A box without prefixes reads no prefix letter.
        {"5k", false, 2, 0, 10000, false},
        {"5e-1k", false, 2, 0, 10000, false},
        {"-5e-1k", false, 2, 0, 10000, false},
        {"1k5", false, 2, 0, 10000, false},
        {"5e-1 [dB]", false, 3, 0.5, 10000, false, "dB"},
    };
    for (const auto& c : cases) {
        const EditRealParse p = ParseEditRealText(c.text, c.intOnly, 0.0, c.maxValue, c.eng, c.units);
        EXPECT_EQ(p.status, c.status) << c.text;
        if (p.status != 2) {
            EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
        }
    }
}

TEST(EditRealClean, TidiesTypedText) {
    struct Case {
        const char* text;
        int caret;
        bool eng;
        const char* out;
        int outCaret;
    } cases[] = {
        {"2.2k", 4, true, "2.2 k[Hz]", 5},
        {"1..5", 4, true, "1.5 [Hz]", 3},
        {"1,5", 3, true, "1.5 [Hz]", 3}, // a typed "," is the decimal point, shown as "."
        {"1,.5", 4, true, "1.5 [Hz]", 3},
        {"-2,25k", 6, true, "-2.25 k[Hz]", 7},
        {"12a3", 4, true, "12a3 [Hz]", 4}, // what may change the reading stays, to be refused
        {"-5-", 3, true, "-5- [Hz]", 3},
        {"k", 1, true, "k[Hz]", 1},
        {"", 0, true, " [Hz]", 0},
        // Keys typed after the units shown join the number, where they are seen and read.
        {"1.5 k[Hz]7", 10, true, "1.5 k7 [Hz]", 6},
        {"50 [Hz]100", 10, true, "50100 [Hz]", 5},
        {"1.2.3", 5, true, "1.2.3 [Hz]", 5}, // a second mark after digits stays, to be refused
        {"1,000.5", 7, true, "1.000.5 [Hz]", 7},
        {"\t660\n", 5, true, "660 [Hz]", 3},
        {"+440", 4, true, "+440 [Hz]", 4},
        {"3 k[Hz]", 1, true, "3 k[Hz]", 1},
        {"3k", 2, false, "3k [Hz]", 2}, // without prefixes the letter is no prefix: it stays
        {"1 k5[Hz]", 4, true, "1 k5 [Hz]", 4},
        {"5e-1k", 5, false, "5e-1k [Hz]", 5},
        {"440 Hz", 6, true, "440Hz [Hz]", 5},
        {"4 [Hz]9", 7, true, "49 [Hz]", 2},
        {"1e3", 3, true, "1e3 [Hz]", 3},
        {"1e-3", 4, false, "1e-3 [Hz]", 4},
        {"2.5E+6k", 7, true, "2.5E+6 k[Hz]", 8},
        {"3 sec", 5, true, "3sec [Hz]", 4},
        {"e5", 2, true, "e5 [Hz]", 2},
        {"abc", 3, true, "abc [Hz]", 3},
    };
    for (const auto& c : cases) {
        const EditRealClean r = CleanEditRealText(c.text, c.caret, c.eng, true, "Hz");
        EXPECT_EQ(r.text, QString(c.out)) << c.text;
        EXPECT_EQ(r.caret, c.outCaret) << c.text;
    }
}

// The program's numbers use "." whatever the desktop's locale says.
TEST(EditRealLocale, CommaDecimalLocaleChangesNothing) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    const QLocale savedQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(EditRealText(1500, Fmt("Hz")), "1.5 k[Hz]");
    EXPECT_EQ(EditRealText(0.0125, Fmt("s")), "12.5 m[s]");
    const EditRealParse p = ParseEditRealText("1.5", false, 0, 10);
    EXPECT_EQ(p.status, 3);
    EXPECT_DOUBLE_EQ(p.value, 1.5);
    EXPECT_DOUBLE_EQ(ParseEditRealText("1,5", false, 0, 10).value, 1.5);
    EXPECT_EQ(CleanEditRealText("1,5", 3, true, true, "dB").text, "1.5 [dB]");
    QLocale::setDefault(savedQt);
    std::setlocale(LC_ALL, saved.c_str());
}

void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const QString& s) {
    for (QChar c : s)
        SendKey(w, c.unicode() >= 'a' && c.unicode() <= 'z' ? Qt::Key_A + (c.unicode() - 'a') : c.unicode(),
                Qt::NoModifier, QString(c));
}

struct Events {
    std::vector<double> changes;
    std::vector<std::pair<int, double>> errors;
    void Attach(TEditReal* e) {
        e->OnValChange = [this](TEditReal*, double v) { changes.push_back(v); };
        e->OnValErr = [this](TEditReal*, ValErrT err, double v) { errors.emplace_back(err, v); };
    }
};

TEST(EditRealWidget, TypingShowsPrefixAndEnterAccepts) {
    TEditReal edit;
    edit.SetUnits("Hz");
    edit.SetMaxValue(20000);
    edit.SetRealValue(100);
    EXPECT_EQ(edit.text(), "100 [Hz]");
    Events ev;
    ev.Attach(&edit);

    edit.setText("");
    Type(&edit, "2.2k");
    EXPECT_EQ(edit.text(), "2.2 k[Hz]");
    EXPECT_TRUE(edit.font().underline()); // not yet accepted
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::white));
    SendKey(&edit, Qt::Key_Return);
    ASSERT_EQ(ev.changes, std::vector<double>{2200});
    EXPECT_DOUBLE_EQ(edit.RealValue(), 2200);
    EXPECT_EQ(edit.text(), "2.2 k[Hz]");
    EXPECT_FALSE(edit.font().underline());

    // A decimal comma is typed as a point ("1,5" is one and a half, not 15).
    edit.setText("");
    Type(&edit, "1,5");
    EXPECT_EQ(edit.text(), "1.5 [Hz]");
    SendKey(&edit, Qt::Key_Return);
    ASSERT_EQ(ev.changes, (std::vector<double>{2200, 1.5}));
    edit.SetRealValue(2200);

    // Out of limits while typing: yellow; Enter refuses, reports the value in force and shows it.
    edit.setText("");
    Type(&edit, "30k");
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::yellow));
    SendKey(&edit, Qt::Key_Return);
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_EQ(ev.errors[0].first, veAboveMax);
    EXPECT_DOUBLE_EQ(ev.errors[0].second, 2200);
    EXPECT_EQ(edit.text(), "2.2 k[Hz]");
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::white));

    // Esc discards the typing, a bad entry's mark with it.
    edit.setText("");
    Type(&edit, "5x");
    SendKey(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), "2.2 k[Hz]");
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(ev.changes.size(), 2u);

    // Ctrl+A selects the whole text for the typing to replace (its key leaves the text alone).
    SendKey(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), "2.2 k[Hz]");
    Type(&edit, "4");
    EXPECT_EQ(edit.text(), "4 [Hz]");
    SendKey(&edit, Qt::Key_Return);
    EXPECT_EQ(ev.changes.back(), 4);

    // Writing the value from code raises nothing.
    const std::size_t changes = ev.changes.size();
    edit.SetRealValue(50);
    EXPECT_EQ(ev.changes.size(), changes);
}

// One rule for every box: a power of ten is taken, and what is not a number is refused with a word, the
// value in force kept and shown again.
TEST(EditRealWidget, PowersOfTenAreTakenAndNonNumbersRefused) {
    TEditReal edit;
    edit.SetUnits("Hz");
    edit.SetMaxValue(1e6);
    edit.SetRealValue(440);
    edit.show();
    Events ev;
    ev.Attach(&edit);
    struct Case {
        const char* typed;
        double value;
        int err; // -1: accepted
        const char* said;
    } cases[] = {
        {"1e3", 1000, -1, ""},
        {"1e9", 1000, veAboveMax, "Above the highest value, 1 M[Hz]: the value stays 1 k[Hz]"},
        {"abc", 1000, veNotANumber, "Not a number: the value stays 1 k[Hz]"},
        {"", 1000, veNotANumber, "Not a number: the value stays 1 k[Hz]"},
        {"2.5e-3k", 2.5, -1, ""},
    };
    for (const Case& c : cases) {
        const std::size_t errors = ev.errors.size();
        edit.setText("");
        Type(&edit, c.typed);
        SendKey(&edit, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(edit.RealValue(), c.value) << c.typed;
        EXPECT_EQ(edit.text(), EditRealText(c.value, Fmt("Hz"))) << c.typed;
        if (c.err < 0) {
            EXPECT_EQ(ev.errors.size(), errors) << c.typed;
            continue;
        }
        ASSERT_EQ(ev.errors.size(), errors + 1) << c.typed;
        EXPECT_EQ(ev.errors.back(), (std::pair<int, double>{c.err, c.value})) << c.typed;
        EXPECT_EQ(edit.ShownNote(), c.said) << c.typed;
    }
}

// Typed from the keyboard, what a box cannot read as typed is refused and the value in force stays, in
// a box with prefix letters and in one without: no letter is dropped to make another number of it.
TEST(EditRealWidget, TypedTextIsReadWholeOrRefused) {
    Events ev;
    TEditReal withPrefixes;
    withPrefixes.SetUnits("Hz");
    withPrefixes.SetMaxValue(1e6);
    TEditReal without;
    without.SetUnits("dB");
    without.SetEngUnits(false);
    without.SetMinValue(-100);
    without.SetMaxValue(0);
    for (TEditReal* e : {&withPrefixes, &without}) {
        ev.Attach(e);
        e->show();
    }
    struct Case {
        TEditReal* box;
        const char* typed;
        double value; // in force afterwards (the box starts at -20)
        const char* shown;
        const char* said = ""; // the note of a refusal
    } cases[] = {
        {&withPrefixes, "1k5", -20, "-20 [Hz]", "Not a number: the value stays -20 [Hz]"},
        {&withPrefixes, "1 k5", -20, "-20 [Hz]", "Not a number: the value stays -20 [Hz]"},
        {&withPrefixes, "5e-1k", 500, "500 [Hz]"},
        {&withPrefixes, "1,5k", 1500, "1.5 k[Hz]"},
        {&withPrefixes, "1x5", -20, "-20 [Hz]", "Not a number: the value stays -20 [Hz]"},
        {&withPrefixes, "2.2 kHz", 2200, "2.2 k[Hz]"},
        {&without, "1k5", -20, "-20 [dB]", "Not a number: the value stays -20 [dB]"},
        {&without, "5e-1k", -20, "-20 [dB]", "Not a number: the value stays -20 [dB]"},
        {&without, "-5e-1k", -20, "-20 [dB]", "Not a number: the value stays -20 [dB]"},
        {&without, "-5e-1", -0.5, "-0.5 [dB]"},
        {&without, "-1,5", -1.5, "-1.5 [dB]"},
        {&without, "3", -20, "-20 [dB]", "Above the highest value, 0 [dB]: the value stays -20 [dB]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->SetMinValue(-100);
        c.box->SetRealValue(-20);
        const std::size_t errors = ev.errors.size(), changes = ev.changes.size();
        c.box->setText("");
        Type(c.box, c.typed);
        // Not yet accepted: a text the box cannot read shows yellow while it is typed.
        EXPECT_EQ(c.box->palette().color(QPalette::Base) == QColor(Qt::yellow), *c.said != 0);
        SendKey(c.box, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(c.box->RealValue(), c.value);
        EXPECT_EQ(c.box->text(), c.shown);
        EXPECT_EQ(ev.errors.size() - errors, *c.said ? 1u : 0u);
        EXPECT_EQ(ev.changes.size() - changes, *c.said ? 0u : 1u);
        if (*c.said) {
            EXPECT_EQ(c.box->ShownNote(), c.said);
        }
    }
}

// A click at the right end of "50 [Hz]" puts the caret after the digits: the keys typed there are seen
// where they go and the number taken is the one on the screen (not the first key dropped and the rest
// appended). A selection may take in the units, to be typed over whole.
TEST(EditRealWidget, KeysTypedAtTheEndGoWhereTheyAreSeen) {
    TEditReal edit;
    edit.SetUnits("Hz");
    edit.SetMaxValue(96000);
    edit.resize(150, 22);
    edit.show();
    edit.SetRealValue(50);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(147, 11), edit.mapToGlobal(QPointF(147, 11)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(147, 11), edit.mapToGlobal(QPointF(147, 11)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &release);
    EXPECT_EQ(edit.cursorPosition(), 2);
    SendKey(&edit, Qt::Key_End);
    EXPECT_EQ(edit.cursorPosition(), 2);
    Type(&edit, "100");
    EXPECT_EQ(edit.text(), "50100 [Hz]");
    SendKey(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.RealValue(), 50100);

    edit.selectAll();
    Type(&edit, "7");
    EXPECT_EQ(edit.text(), "7 [Hz]");
}

TEST(EditRealWidget, PasteAndLeavingTheFieldCommit) {
    TEditReal edit;
    edit.SetUnits("s");
    edit.SetMaxValue(100);
    Events ev;
    ev.Attach(&edit);
    int dblClicks = 0;
    edit.OnDblClick = [&](TEditReal*) { ++dblClicks; };

    QApplication::clipboard()->setText(" 25 ms");
    edit.setText("");
    edit.Paste();
    EXPECT_EQ(ev.changes, std::vector<double>{0.025});
    EXPECT_EQ(edit.text(), "25 m[s]");
    // Pasted text that is no number is refused as typed text is.
    QApplication::clipboard()->setText(" 25 m x");
    edit.setText("");
    edit.Paste();
    EXPECT_EQ(ev.changes.size(), 1u);
    EXPECT_EQ(ev.errors, (std::vector<std::pair<int, double>>{{veNotANumber, 0.025}}));
    EXPECT_EQ(edit.text(), "25 m[s]");

    edit.setText("");
    Type(&edit, "7");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(ev.changes, (std::vector<double>{0.025, 7}));
    EXPECT_EQ(dblClicks, 1);

    // While the owner is going away, leaving the field commits nothing.
    edit.SetIsFreeing(true);
    edit.setText("");
    Type(&edit, "9");
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(ev.changes.size(), 2u);
}

class SpinTest : public ::testing::Test {
protected:
    void SetUp() override {
        spin.SetMinValue(-1000);
        spin.SetMaxValue(1000);
        spin.SetUnits("dB");
        spin.EditReal()->OnValChange = [this](TEditReal*, double v) { changes.push_back(v); };
    }
    std::vector<double> Steps(double start, int dir, int n, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        spin.SetRealValue(start);
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            spin.StepClick(dir, mods);
            out.push_back(spin.RealValue());
        }
        return out;
    }
    TEditRealSpin spin;
    std::vector<double> changes;
};

TEST_F(SpinTest, Pattern125AndUndo) {
    spin.SetStepMode(sm125);
    EXPECT_EQ(Steps(1, +1, 5), (std::vector<double>{2, 5, 10, 20, 50}));
    spin.StepClick(-1, Qt::NoModifier); // reverses the last step exactly
    EXPECT_EQ(spin.RealValue(), 20);
    EXPECT_EQ(Steps(-1, +1, 1), std::vector<double>{-0.5});
    EXPECT_EQ(Steps(1, -1, 3), (std::vector<double>{0.5, 0.2, 0.1}));
    EXPECT_EQ(Steps(-2, -1, 2), (std::vector<double>{-5, -10}));
    EXPECT_EQ(Steps(0, +1, 1), std::vector<double>{1e-12}); // from 0: the minimum magnitude
}

TEST_F(SpinTest, HighDigitAndLogModes) {
    spin.SetStepMode(sm12345);
    EXPECT_EQ(Steps(3, +1, 7), (std::vector<double>{4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Steps(-1, +1, 1), std::vector<double>{-0.9});
    spin.SetStepMode(smLog);
    spin.SetRealMult(2);
    EXPECT_EQ(Steps(1, +1, 2), (std::vector<double>{2, 4}));
    EXPECT_EQ(Steps(1, +1, 1, Qt::ShiftModifier), std::vector<double>{4}); // f = 2^2
    spin.SetMinMag(0.3);
    EXPECT_EQ(Steps(0.5, -1, 1), std::vector<double>{0}); // below MinMag: 0
    EXPECT_EQ(Steps(0, -1, 1), std::vector<double>{-0.3});
}

TEST_F(SpinTest, RealModeSignRuleAndModifiers) {
    spin.SetStepMode(smReal);
    EXPECT_EQ(Steps(-0.3, +1, 1), std::vector<double>{0}); // not 0.2
    EXPECT_EQ(Steps(1, +1, 1, Qt::ShiftModifier), std::vector<double>{2});
    EXPECT_EQ(Steps(1, +1, 1, Qt::ControlModifier), std::vector<double>{1.25});
    EXPECT_EQ(Steps(1, +1, 1, Qt::ShiftModifier | Qt::ControlModifier), std::vector<double>{6});
    EXPECT_DOUBLE_EQ(Steps(1, +1, 1, Qt::AltModifier)[0], 1.05);
    EXPECT_EQ(Steps(0, -1, 1), std::vector<double>{-0.5});
}

TEST_F(SpinTest, LimitsAreNeverClampedToButSwapped) {
    spin.SetStepMode(smIntRound);
    spin.SetMaxValue(10);
    EXPECT_EQ(Steps(10, +1, 1), std::vector<double>{10});
    changes.clear();
    spin.SetMinValue(20); // inverted: 20..10
    spin.SetMaxValue(5);
    EXPECT_EQ(Steps(7, +1, 1), std::vector<double>{8});
    EXPECT_EQ(spin.MinValue(), 5);
    EXPECT_EQ(spin.MaxValue(), 20);
    // A value set outside the limits is brought in (and announced) by the next step.
    spin.SetRealValue(50);
    changes.clear();
    spin.StepClick(+1, Qt::NoModifier);
    EXPECT_EQ(spin.RealValue(), 20);
    EXPECT_EQ(changes, std::vector<double>{20});
}

TEST_F(SpinTest, IntOnly) {
    spin.SetStepMode(sm125);
    spin.SetIntOnly(true);
    EXPECT_EQ(Steps(1, -1, 1), std::vector<double>{0}); // 0.5 becomes 0
    spin.SetStepMode(smReal);                           // real steps clear IntOnly
    EXPECT_FALSE(spin.IntOnly());
    spin.SetIntOnly(true); // and IntOnly brings the mode back to whole steps
    EXPECT_EQ(spin.StepMode(), smIntRound);
    spin.SetCardInc(5);
    EXPECT_EQ(Steps(3, +1, 1), std::vector<double>{8});
    EXPECT_EQ(Steps(0, -1, 1), std::vector<double>{-5});

    std::unique_ptr<QMenu> menu(spin.BuildStepMenu());
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    EXPECT_FALSE(captions.join('|').contains("Float"));
    EXPECT_FALSE(captions.join('|').contains("f&Loat"));
    EXPECT_TRUE(captions.contains("&Integer round [+,-]: 5"));
}

TEST_F(SpinTest, ValueWritesAreSilentAndNotifyAnnounces) {
    spin.SetRealValue(3);
    EXPECT_TRUE(changes.empty());
    spin.NotifyValChange();
    EXPECT_EQ(changes, std::vector<double>{3});
    spin.SetStepMode(smIntRound);
    spin.StepClick(+1, Qt::NoModifier);
    EXPECT_EQ(changes, (std::vector<double>{3, 4}));
    spin.SetRealValue(9); // clears the undo direction: the next down step is a real step
    spin.StepClick(-1, Qt::NoModifier);
    EXPECT_EQ(spin.RealValue(), 8);
}

TEST_F(SpinTest, KeysWheelAndButtonsStep) {
    spin.SetStepMode(smIntRound);
    spin.SetRealValue(0.0 + 5);
    SendKey(spin.EditReal(), Qt::Key_Up);
    EXPECT_EQ(spin.RealValue(), 6);
    SendKey(spin.EditReal(), Qt::Key_PageDown); // reverses: back to 5
    EXPECT_EQ(spin.RealValue(), 5);
    SendKey(spin.EditReal(), Qt::Key_Shift); // any other key forgets the direction
    SendKey(spin.EditReal(), Qt::Key_Down);
    EXPECT_EQ(spin.RealValue(), 4);

    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&spin, &wheel);
    EXPECT_EQ(spin.RealValue(), 5);
    EXPECT_TRUE(wheel.isAccepted());

    auto* up = spin.UpDown()->findChild<QToolButton*>("UpDownUp");
    ASSERT_NE(up, nullptr);
    spin.SetRealValue(1);
    up->click();
    EXPECT_EQ(spin.RealValue(), 2);
}

// After a key's step the focus is on the arrows (as after a click on them): the keys go on stepping
// there, each press (a held key's repeats too) one step, with the modifiers.
TEST_F(SpinTest, ArrowKeysGoOnSteppingWhereTheFocusWent) {
    spin.show();
    spin.SetStepMode(smReal);
    spin.SetRealInc(0.005);
    spin.SetRealValue(1.0);
    SendKey(spin.EditReal(), Qt::Key_Up);
    EXPECT_NEAR(spin.RealValue(), 1.005, 1e-12);
    ASSERT_EQ(spin.focusWidget(), spin.UpDown());
    QWidget* arrows = spin.UpDown();
    SendKey(arrows, Qt::Key_Up);
    SendKey(arrows, Qt::Key_PageUp);
    EXPECT_NEAR(spin.RealValue(), 1.015, 1e-12);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(arrows, &repeat);
    EXPECT_NEAR(spin.RealValue(), 1.020, 1e-12);
    EXPECT_TRUE(repeat.isAccepted());
    SendKey(arrows, Qt::Key_Up, Qt::ShiftModifier); // twice the step
    EXPECT_NEAR(spin.RealValue(), 1.030, 1e-12);
    SendKey(arrows, Qt::Key_Down); // reverses the last step
    EXPECT_NEAR(spin.RealValue(), 1.020, 1e-12);
    SendKey(arrows, Qt::Key_PageDown);
    EXPECT_NEAR(spin.RealValue(), 1.015, 1e-12);
    const std::size_t steps = changes.size();
    SendKey(arrows, Qt::Key_A); // other keys do nothing there
    EXPECT_EQ(changes.size(), steps);
}

TEST_F(SpinTest, FineModeAndDotSpin) {
    int ups = 0;
    spin.OnDotSpinUp = [&](TEditRealSpin* s) {
        EXPECT_EQ(s, &spin);
        ++ups;
    };
    spin.SetStepMode(smFine);
    spin.SetRealValue(2);
    spin.StepClick(+1, Qt::NoModifier);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(spin.RealValue(), 2);
    spin.StepClick(-1, Qt::NoModifier); // no down handler: the mode computes no change
    EXPECT_EQ(spin.RealValue(), 2);

    spin.resize(200, 18);
    spin.SetShowDotSpin(true);
    EXPECT_EQ(spin.EditReal()->width(), 200 - 23 - 15);
    EXPECT_EQ(spin.DotSpin()->x(), 23 + 200 - 23 - 15);
    spin.SetShowDotSpin(false);
    EXPECT_EQ(spin.EditReal()->width(), 200 - 23);
    EXPECT_EQ(spin.EditReal()->x(), 23);
}

TEST_F(SpinTest, StepMenu) {
    int stepChanges = 0;
    spin.OnStepChange = [&](TEditRealSpin*) { ++stepChanges; };
    std::vector<double> asked;
    TEditRealSpin::SetStepAmountAsker([&](TEditRealSpin*, bool intOnly, double initial, double lo, double hi,
                                          const QString& label) -> std::optional<double> {
        asked.insert(asked.end(), {intOnly ? 1.0 : 0.0, initial, lo, hi});
        if (label == "Amount to Multiply or Divide") return std::nullopt; // cancelled
        return 0.25;
    });
    std::unique_ptr<QMenu> menu(spin.BuildStepMenu());
    auto item = [&](const QString& caption) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == caption) return a;
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    };
    EXPECT_TRUE(item("&Integer round [+,-]: 1")->isChecked());
    EXPECT_EQ(menu->actions().size(), 10); // no "fine resolution" without the dot spin

    item("1-2-5 &Pattern")->trigger();
    EXPECT_EQ(spin.StepMode(), sm125);
    EXPECT_EQ(stepChanges, 1);

    item("&Float [+,-]: 0.50000")->trigger();
    EXPECT_EQ(spin.StepMode(), smReal);
    EXPECT_EQ(spin.RealInc(), 0.25);
    EXPECT_EQ(asked, (std::vector<double>{0, 0.5, 1e-6, 100000}));
    EXPECT_EQ(stepChanges, 2);

    item(" f&Loat [*,/]: 1.05946")->trigger(); // cancelled: mode kept, still announced
    EXPECT_EQ(spin.StepMode(), smReal);
    EXPECT_EQ(stepChanges, 3);

    item("&Integer round [+,-]: 1")->trigger();
    EXPECT_EQ(spin.CardInc(), 0); // the entry 0.25 rounds to 0
    EXPECT_EQ(spin.StepMode(), smIntRound);
    EXPECT_EQ(stepChanges, 3); // the Integer item does not announce

    spin.SetRealValue(5);
    changes.clear();
    item("To Lowest value")->trigger();
    EXPECT_EQ(spin.RealValue(), -1000);
    EXPECT_EQ(changes, std::vector<double>{-1000});
    item("To Highest value")->trigger();
    EXPECT_EQ(spin.RealValue(), 1000);
    TEditRealSpin::SetStepAmountAsker(nullptr);
}

// A box in a form's row of short labels is laid out as tall as its text field wants, not as the labels;
// a height the caller fixes stays as it is.
TEST(EditRealSpinSize, ALayoutGivesTheBoxTheHeightOfItsTextField) {
    for (const bool grid : {true, false})
        for (const int fixedHeight : {0, 48}) {
            QWidget form;
            auto* spin = new TEditRealSpin;
            spin->setMinimumWidth(110);
            if (fixedHeight > 0) spin->setFixedHeight(fixedHeight);
            if (grid) {
                auto* l = new QGridLayout(&form);
                l->addWidget(new QLabel("Start level:"), 0, 0);
                l->addWidget(spin, 0, 1);
                l->addWidget(new QLabel("Step:"), 0, 2);
            } else {
                auto* l = new QVBoxLayout(&form);
                l->setSpacing(0);
                l->addWidget(new QLabel("Drive Trim Control Setting"));
                l->addWidget(spin);
                l->addWidget(new QLabel("below"));
            }
            form.show();
            form.adjustSize();
            QApplication::processEvents();
            const std::string what =
                std::string(grid ? "grid" : "column") + " fixed " + std::to_string(fixedHeight);
            const int wanted = fixedHeight > 0 ? fixedHeight : spin->EditReal()->sizeHint().height();
            EXPECT_EQ(spin->height(), wanted) << what;
            EXPECT_EQ(spin->EditReal()->height(), spin->height()) << what;
            EXPECT_GE(spin->width(), 110) << what;
        }
}

TEST(StepAmountDialog, OkEnterAndPlacement) {
    double result = 0.5;
    TForm2 dlg(result);
    EXPECT_EQ(dlg.windowTitle(), "customize control");
    dlg.EditReal1()->SetMinValue(1e-6);
    dlg.EditReal1()->SetMaxValue(100000);
    dlg.EditReal1()->SetRealValue(0.5);
    EXPECT_EQ(dlg.EditReal1()->text(), "500 m");
    dlg.show();
    dlg.EditReal1()->setText("");
    Type(dlg.EditReal1(), "200000");
    SendKey(dlg.EditReal1(), Qt::Key_Return); // refused: stays open
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(result, 0.5);
    dlg.EditReal1()->setText("");
    Type(dlg.EditReal1(), "2.5");
    SendKey(dlg.EditReal1(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(result, 2.5);

    TForm2 dlg2(result);
    dlg2.EditReal1()->SetMaxValue(100);
    dlg2.show();
    dlg2.EditReal1()->setText("7");
    dlg2.OkClick();
    EXPECT_EQ(result, 7);
    EXPECT_EQ(dlg2.result(), QDialog::Accepted);

    const QRect screen(0, 0, 1000, 800);
    dlg2.PlaceAt(QPoint(100, 100), screen);
    EXPECT_EQ(dlg2.pos(), QPoint(100, 100));
    dlg2.PlaceAt(QPoint(900, 700), screen);
    EXPECT_EQ(dlg2.pos(), QPoint(900 - 185, 700 - 123));
}

} // namespace
} // namespace kel
