// What an operator types or pastes into a number box, against the value taken or the reason given, for
// every kind of box: with units or none, with prefix letters or none, whole numbers, and the spin box of
// whole numbers; in the C locale and in one whose decimal mark is ",".
#include "widgets/EditReal.h"
#include "widgets/InputNote.h"
#include "widgets/WholeSpinBox.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace kel {
namespace {

// Sends the press and the release straight to the widget, focused or not. sendEvent runs the
// handlers before it returns, so a caller can check the result on its next line, and the events
// may live on the stack. A line edit inserts the text and not the key code, so a key sent without
// text acts only as a command.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Qt's letter key codes are those of the capitals, so a small letter is shifted: 'k' gives Key_A +
// 10, which is Key_K. Other characters pass their own code, which for digits and ASCII punctuation
// is the Qt key. The case survives in the text, which is what tells "k" from "K".
void TypeKeys(QWidget* w, const QString& s) {
    for (QChar c : s) {
        const ushort u = c.unicode();
        SendKey(w, u >= 'a' && u <= 'z' ? Qt::Key_A + (u - 'a') : u, Qt::NoModifier, QString(c));
    }
}

// A box as the operator meets it: a value in force, keys or a paste, Enter.
struct Box {
    virtual ~Box() = default;
    virtual QWidget* Widget() = 0;
    virtual void Start(double v) = 0;
    virtual void Type(const QString& s) = 0;
    virtual void Paste(const QString& s) = 0;
    virtual double Value() const = 0;
    virtual QString Shown() const = 0;
    virtual QString Note() const = 0;
};

// The boxes belong to the window they are shown in.
struct RealBox : Box {
    // Stays null for a bare entry; Widget() tells the two kinds apart by it.
    TEditRealSpin* spin = nullptr;
    TEditReal* edit;
    RealBox(QWidget* window, const QString& units, bool eng, bool whole, double lo, double hi) {
        spin = new TEditRealSpin(window);
        spin->SetUnits(units);
        spin->SetEngUnits(eng);
        spin->SetIntOnly(whole);
        spin->SetMinValue(lo);
        spin->SetMaxValue(hi);
        // Keys, pastes and checks go to the edit inside the spin, not to the spin itself.
        edit = spin->EditReal();
    }
    // The entry of a number dialog: no units shown.
    RealBox(QWidget* window, double lo, double hi) {
        edit = new TEditReal(window);
        edit->SetShowUnits(false);
        edit->SetMinValue(lo);
        edit->SetMaxValue(hi);
    }
    // The layout needs the outermost widget, which is the spin where there is one. The cast is
    // needed because the two pointer types have no common type of their own.
    QWidget* Widget() override { return spin ? static_cast<QWidget*>(spin) : edit; }
    void Start(double v) override { edit->SetRealValue(v); }
    // The box is emptied first, so the typed text is the whole entry and not an addition to the
    // value in force. With an empty text, Return confirms an empty box.
    void Type(const QString& s) override {
        edit->setText("");
        TypeKeys(edit, s);
        SendKey(edit, Qt::Key_Return);
    }
    // Replaces whatever the clipboard held. No Return follows, so the value has to be taken by the
    // paste itself.
    void Paste(const QString& s) override {
        edit->setText("");
        QApplication::clipboard()->setText(s);
        SendKey(edit, Qt::Key_V, Qt::ControlModifier); // a paste is taken at once
    }
    double Value() const override { return edit->RealValue(); }
    QString Shown() const override { return edit->text(); }
    QString Note() const override { return edit->ShownNote(); }
};

struct CountBox : Box {
    WholeSpinBox* spin;
    // The suffix brings its own leading space, since a spin box puts none between number and
    // suffix.
    CountBox(QWidget* window, const QString& suffix, int lo, int hi) : spin(new WholeSpinBox(window)) {
        spin->setSuffix(suffix);
        spin->setRange(lo, hi);
    }
    QWidget* Widget() override { return spin; }
    // The cast drops any fraction, so start values for this box must be whole.
    void Start(double v) override { spin->setValue(static_cast<int>(v)); }
    // selectAll() leaves the suffix out, so the first key replaces just the number. An empty text
    // would replace nothing, and Return would then confirm the old value.
    void Type(const QString& s) override {
        spin->selectAll();
        TypeKeys(spin, s);
        SendKey(spin, Qt::Key_Return);
    }
    // Unlike in RealBox, Return is sent after the paste to confirm the text.
    void Paste(const QString& s) override {
        spin->selectAll();
        QApplication::clipboard()->setText(s);
        SendKey(spin, Qt::Key_V, Qt::ControlModifier);
        SendKey(spin, Qt::Key_Return);
    }
    double Value() const override { return spin->value(); }
    // A spin box's text() includes the suffix, so a value of 2 reads "2 cycles", the form in which
    // a refusal quotes it.
    QString Shown() const override { return spin->text(); }
    QString Note() const override { return spin->ShownNote(); }
};

class NumberBoxEntry : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // With a null name setlocale only reports the locale in force. The string is copied
        // because a later setlocale call may overwrite the returned one.
        saved_ = std::setlocale(LC_ALL, nullptr);
        // A failed call leaves the locale as it was. The skip also keeps the test body from
        // running, while TearDown still runs.
        if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " not installed";
        // The C library and Qt each keep a locale of their own, so both are set. Qt's name goes
        // without the encoding: "de_DE.UTF-8" gives "de_DE", and "C", having no dot, passes whole.
        // This must come before the test makes its window, as widgets take the default locale when
        // created.
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()).section('.', 0, 0)));
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, saved_.c_str());
    }
    std::string saved_;
};

const QString kNotANumber = "Not a number";
const QString kNotWhole = "Not a whole number";
const QString kTwoMarks = "Two decimal marks (\",\" is one too)";

// Puts each row through its box, typed in the first round and pasted in the second, and checks
// value, shown text and note. A comma counts as a decimal mark and never as a thousands separator:
// "1,5" is 1.5, while "1,000.5" has two marks and is refused.
TEST_P(NumberBoxEntry, TypedAndPastedTextGivesTheValueOrTheReason) {
    // Owns the widgets; the Box objects only point at them. Being declared first, it is destroyed
    // last, after those wrappers.
    QWidget window;
    RealBox hz(&window, "Hz", true, false, 0, 96000);      // a frequency (the sweep's start)
    RealBox sec(&window, "sec", true, false, 0, 100);      // a time with prefixes
    RealBox msec(&window, "msec", false, true, 0, 1000);   // whole milliseconds, no prefixes
    RealBox spl(&window, "dB SPL", false, false, 74, 124); // a level, no prefixes
    RealBox db(&window, "dB", false, false, -100, 0);      // the play level
    RealBox plain(&window, 0, 100000);                     // a number dialog's entry
    CountBox cycles(&window, " cycles", 1, 100);           // a count
    auto* column = new QVBoxLayout(&window);
    for (Box* b : std::initializer_list<Box*>{&hz, &sec, &msec, &spl, &db, &plain, &cycles})
        column->addWidget(b->Widget());
    window.show();

    // Beyond the largest double (about 1.8e308), as 1e400 is; both must be reported as above the
    // range, not as unreadable.
    const QString digits400(400, QLatin1Char('9'));
    // In a refused row the value is only a filler 0 and is not compared; start is what the box
    // must still hold.
    struct Row {
        Box* box;
        double start;
        QString text;
        double value;  // taken (when why is empty)
        QString why{}; // the reason given, before ": the value stays" and the value in force
    } rows[] = {
        {&hz, 50, "440", 440},
        {&hz, 50, "+440", 440},
        {&hz, 50, " 440 ", 440},
        {&hz, 50, "440\n", 440},
        {&hz, 50, "\t440\u00a0", 440},
        {&hz, 50, ".5", 0.5},
        {&hz, 50, "5.", 5},
        {&hz, 50, "1e3", 1000},
        {&hz, 50, "1E-3", 0.001},
        {&hz, 50, "1,5", 1.5},
        {&hz, 50, "1..5", 1.5},
        {&hz, 50, "2k", 2000},
        {&hz, 50, "+3k", 3000},
        {&hz, 50, "2.2 kHz", 2200},
        {&hz, 50, "2,2kHz", 2200},
        {&hz, 50, "440 Hz", 440},
        {&hz, 50, "k", 1000},
        {&hz, 50, "-", 1},
        {&hz, 50, "1,000.5", 0, kTwoMarks},
        {&hz, 50, "1.2.3", 0, kTwoMarks},
        {&hz, 50, "1,234.5", 0, kTwoMarks},
        {&hz, 50, "1e400", 0, "Above the highest value, 96 k[Hz]"},
        {&hz, 50, digits400, 0, "Above the highest value, 96 k[Hz]"},
        {&hz, 50, "1k5", 0, kNotANumber},
        {&hz, 50, "abc", 0, kNotANumber},
        {&hz, 50, "", 0, kNotANumber},
        {&hz, 50, "5 s", 0, "Wrong unit \"s\" (this box takes Hz)"},
        {&sec, 1, "5ms", 0.005},
        {&sec, 1, "5 ms", 0.005},
        {&sec, 1, "5m", 0.005},
        {&sec, 1, "10s", 10},
        {&sec, 1, "10 s", 10},
        {&sec, 1, "10 sec", 10},
        {&sec, 1, "250 msec", 0.25},
        {&sec, 1, "5 Hz", 0, "Wrong unit \"Hz\" (this box takes sec)"},
        {&sec, 1, "-3", 0, "Below the lowest value, 0 [sec]"},
        {&msec, 10, "5ms", 5},
        {&msec, 10, "+2", 2},
        {&msec, 10, "0.005 s", 5},
        {&msec, 10, "1e2", 100},
        {&msec, 10, "2.5", 0, kNotWhole},
        {&msec, 10, "2,5", 0, kNotWhole},
        {&msec, 10, "5k", 0, kNotANumber},
        {&msec, 10, "5 Hz", 0, "Wrong unit \"Hz\" (this box takes msec)"},
        {&spl, 100, "94 dB", 94},
        {&spl, 100, "94dB SPL", 94},
        {&spl, 100, "94,5", 94.5},
        {&spl, 100, "+94", 94},
        {&spl, 100, "1.5k", 0, kNotANumber},
        {&spl, 100, "94 Hz", 0, "Wrong unit \"Hz\" (this box takes dB SPL)"},
        {&db, -20, "+0", 0},
        {&db, -20, "-3", -3},
        {&db, -20, "-0,5", -0.5},
        {&db, -20, "3", 0, "Above the highest value, 0 [dB]"},
        {&db, -20, "-1e400", 0, "Below the lowest value, -100 [dB]"},
        {&plain, 0.5, "+2", 2},
        {&plain, 0.5, "2k", 2000},
        {&plain, 0.5, "5 Hz", 0, "Wrong unit \"Hz\" (this box takes a plain number)"},
        {&cycles, 2, "3", 3},
        {&cycles, 2, "+3", 3},
        {&cycles, 2, " 4\n", 4},
        {&cycles, 2, "3 cycles", 3},
        {&cycles, 2, "1e2", 100},
        {&cycles, 2, "2,5", 0, kNotWhole},
        {&cycles, 2, "2.5", 0, kNotWhole},
        {&cycles, 2, "1,000.5", 0, kTwoMarks},
        {&cycles, 2, "abc", 0, kNotANumber},
        {&cycles, 2, "500", 0, "Above the highest value, 100 cycles"},
        {&cycles, 2, "0", 0, "Below the lowest value, 1 cycles"},
    };
    for (const bool typed : {true, false}) {
        for (const Row& r : rows) {
            // Line ends and tabs come with a paste; typed, they would confirm or leave the box.
            if (typed && (r.text.contains('\n') || r.text.contains('\t'))) continue;
            // An empty clipboard has nothing to insert, so the empty text is tried by typing only.
            if (!typed && r.text.isEmpty()) continue;
            // Cut to 40 characters to keep the row of 400 digits readable in a failure message.
            SCOPED_TRACE((typed ? "typed \"" : "pasted \"") + r.text.left(40).toStdString() + "\"");
            // Sets the value afresh, so no row depends on the one before. The shown text is read
            // after this and before the entry, as a refusal must bring back exactly that text.
            r.box->Start(r.start);
            const QString before = r.box->Shown();
            if (typed)
                r.box->Type(r.text);
            else
                r.box->Paste(r.text);
            if (r.why.isEmpty()) {
                // Allows for rounding, as a prefix may scale the number: "2,2kHz" becomes 2200.
                // The empty note also shows that a refusal from an earlier row no longer stands.
                EXPECT_DOUBLE_EQ(r.box->Value(), r.value);
                EXPECT_EQ(r.box->Note().toStdString(), "");
            } else {
                // Compared exactly, since a refused entry must not touch the value.
                EXPECT_EQ(r.box->Value(), r.start);
                EXPECT_EQ(r.box->Shown().toStdString(), before.toStdString());
                // For "500" in the cycles box, starting at 2, this expects "Above the highest
                // value, 100 cycles: the value stays 2 cycles".
                EXPECT_EQ(r.box->Note().toStdString(), (r.why + ": the value stays " + before).toStdString());
            }
        }
    }
}

// Both locales share one table, so "2.5" and "2,5" must read alike whichever mark the locale uses.
INSTANTIATE_TEST_SUITE_P(Locales, NumberBoxEntry, ::testing::Values("C", "de_DE.UTF-8"));

// The reason of a refusal stays in view, beside its box, wherever the focus goes: Enter, Tab to the next
// control or a click on another one (a tool tip went with the focus before it could be read); it goes
// with its window.
TEST(NumberBoxNote, StaysInViewWhereverTheFocusGoes) {
    QWidget window;
    RealBox hz(&window, "Hz", true, false, 0, 1000);
    CountBox cycles(&window, " cycles", 1, 100);
    auto* other = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    // The cast gives the list a single element type, without which it could not be deduced.
    for (QWidget* w : {hz.Widget(), cycles.Widget(), static_cast<QWidget*>(other)}) column->addWidget(w);
    window.show();
    // A widget has keyboard focus only while its window is active. setActiveWindow tells Qt so
    // directly, without waiting for the window system.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    enum How { Enter, Tab, Click };
    for (Box* box : std::initializer_list<Box*>{&hz, &cycles}) {
        for (How how : {Enter, Tab, Click}) {
            SCOPED_TRACE(static_cast<int>(how));
            box->Start(50);
            QWidget* field = box == &hz ? static_cast<QWidget*>(hz.edit) : cycles.spin;
            field->setFocus(Qt::OtherFocusReason);
            // Without the focus here, moving it away later would send the field no focus-out
            // event, and the Tab and Click cases would show nothing.
            ASSERT_TRUE(field->hasFocus());
            // Box::Type is not used because it ends with Return; here the entry must stay
            // unconfirmed until the chosen way of leaving.
            if (box == &hz) {
                hz.edit->setText("");
                TypeKeys(hz.edit, "abc");
            } else {
                cycles.spin->selectAll();
                TypeKeys(cycles.spin, "2,5");
            }
            if (how == Enter) {
                SendKey(field, Qt::Key_Return);
            } else if (how == Tab) {
                // Moves the focus with the reason a Tab gives, so the result does not hang on the
                // tab order.
                other->setFocus(Qt::TabFocusReason);
            } else {
                // A press on another control takes the focus there, then reaches it, then the release.
                other->setFocus(Qt::MouseFocusReason);
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), other->mapToGlobal(QPointF(3, 3)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(other, &press);
                // The buttons still held are none, as the left one has just gone up.
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3),
                                    other->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(other, &release);
            }
            if (how != Enter) {
                EXPECT_TRUE(other->hasFocus());
            }
            EXPECT_EQ(box->Value(), 50);
            const QString said = box->Note();
            EXPECT_TRUE(said.startsWith(box == &hz ? "Not a number: the value stays 50 [Hz]"
                                                   : "Not a whole number: the value stays 50 cycles"))
                << said.toStdString();
            // Looked for below the field, so the note has to be a descendant of its box. The
            // assertion stops the test before a null pointer is used.
            auto* note = field->findChild<InputNote*>();
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->isVisible());
            // The time a note is shown is worked out from its text; for these it must be at least
            // five seconds.
            EXPECT_GE(InputNote::ShowMs(said), 5000);
            // Still counting down after the focus has moved, so the move did not end the note.
            EXPECT_GT(note->RemainingMs(), 0);
        }
    }
    // Both boxes still have the note of their last refusal here; hiding the window must clear
    // both.
    window.hide();
    EXPECT_EQ(hz.Note(), "");
    EXPECT_EQ(cycles.Note(), "");
}

} // namespace
} // namespace kel
