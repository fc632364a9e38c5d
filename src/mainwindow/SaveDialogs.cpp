/*
 * Builds two modal dialogs and the helpers that make their file names. In the auto-increment
 * dialog, edits of the base name, the two numbers and the check box run Preview, which cleans the
 * name, rounds the start number and shows the resulting file name. The snapshot and print dialog
 * just holds choices, and one of its two set-up methods should run before it is shown. Both end
 * through done with 1 or 2, and the choices stay in the widgets and public fields.
 */
#include "mainwindow/SaveDialogs.h"
#include "mainwindow/DialogParts.h"

#include "io/DataMathText.h"
#include "io/IniFile.h"
#include "io/Paths.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

// ---- TAutoIncForm ---------------------------------------------------------------------------------

std::string SanitizeFileBase(const std::string& base) {
    // Each of the nine listed characters is swapped for one underscore, so "a/b:c" becomes "a_b_c"
    // and the length stays the same. Working byte by byte does not harm UTF-8 text, since the
    // bytes of its multi-byte characters never equal an ASCII one. An empty base stays empty.
    std::string s = base;
    for (char& c : s)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
    return s;
}

std::string AutoIncPreviewName(const std::string& base, double number) {
    // No separator goes between base and number: "mic1" with 5 gives "mic15.frd", so a base ending
    // in a digit needs its own delimiter.
    std::string n;
    FloatToStrTrimmed(2, n, number);
    return base + n + ".frd";
}

TAutoIncForm::TAutoIncForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AutoIncForm");
    setWindowTitle("configure auto-incremented file names");
    auto* col = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    // The range admits a negative step as well as a positive one.
    ersIncBy = NewSpin(this, "ersIncBy", -10000.0, 10000.0, 5.0);
    ersStartAt = NewSpin(this, "ersStartAt", -100000.0, 100000.0, 0.0);
    for (TEditRealSpin* s : {ersIncBy, ersStartAt}) {
        s->SetStepMode(smReal);
        s->SetRealInc(1.0);
    }
    grid->addWidget(new QLabel("file name", this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 3);
    grid->addWidget(new QLabel("increment by", this), 1, 0);
    grid->addWidget(ersIncBy, 1, 1);
    grid->addWidget(new QLabel("start at", this), 2, 0);
    grid->addWidget(ersStartAt, 2, 1);
    btn0 = NewButton(this, "btn0", "0");
    btnM90 = NewButton(this, "btnM90", "-90");
    btnM180 = NewButton(this, "btnM180", "-180");
    auto* presets = new QHBoxLayout;
    for (QPushButton* b : {btn0, btnM90, btnM180}) presets->addWidget(b);
    grid->addLayout(presets, 2, 2, 1, 2);
    col->addLayout(grid);
    cbEnableAI = new QCheckBox("enable auto-increment", this);
    cbEnableAI->setObjectName("cbEnableAI");
    col->addWidget(cbEnableAI);
    auto* dirRow = new QHBoxLayout;
    stDir = new QLabel(this);
    stDir->setObjectName("stDir");
    BitBtn3 = NewButton(this, "BitBtn3", "select");
    dirRow->addWidget(stDir, 1);
    dirRow->addWidget(BitBtn3);
    col->addLayout(dirRow);
    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    col->addWidget(StaticText1);
    auto* buttons = new QHBoxLayout;
    btnApply = NewButton(this, "btnApply", "preview");
    BitBtn1 = NewButton(this, "BitBtn1", "ok");
    BitBtn2 = NewButton(this, "BitBtn2", "cancel");
    buttons->addWidget(btnApply);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    col->addLayout(buttons);

    // The folder picker is a replaceable function, so a caller can put another one in its place;
    // the click handler below treats an empty one like a cancelled choice.
    ChooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QString(), start);
    };
    // Return in the line edit emits both returnPressed and editingFinished, so Preview can run
    // twice; the second run finds the text already cleaned.
    connect(btnApply, &QPushButton::clicked, this, [this] { Preview(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Preview(); });
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { Preview(); });
    connect(cbEnableAI, &QCheckBox::toggled, this, [this] { Preview(); });
    OnValue(ersIncBy, [this](double) { Preview(); });
    OnValue(ersStartAt, [this](double) { Preview(); });
    connect(btn0, &QPushButton::clicked, this, [this] { SetStart(0.0); });
    connect(btnM90, &QPushButton::clicked, this, [this] { SetStart(-90.0); });
    connect(btnM180, &QPushButton::clicked, this, [this] { SetStart(-180.0); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        std::string start;
        ExcludeTrailingSlash(AutoIncFolder, start);
        const QString chosen = ChooseFolder ? ChooseFolder(QString::fromStdString(start)) : QString();
        // An empty result means the choice was cancelled, and the old folder stays. This test also
        // makes the back() call below valid.
        if (chosen.isEmpty()) return;
        AutoIncFolder = chosen.toStdString();
        // The stored folder keeps its trailing slash while the label shows none: "/data/sets" is
        // stored as "/data/sets/".
        if (AutoIncFolder.back() != '/') AutoIncFolder += '/';
        stDir->setText(chosen);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    // Cancel gives 2, whereas QDialog::Rejected is 0, so callers must compare the result with 1 or
    // 2.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
}

void TAutoIncForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first show loads the step and resets the start; later shows keep what the user
    // entered. AutoIncStep must therefore be set before the first show, while AutoIncFolder is
    // read again at every show.
    if (!activated_) {
        activated_ = true;
        ersIncBy->SetRealValue(AutoIncStep);
        ersStartAt->SetRealValue(0.0);
    }
    std::string dir;
    ExcludeTrailingSlash(AutoIncFolder, dir);
    stDir->setText(QString::fromStdString(dir));
    Preview();
}

void TAutoIncForm::SetStart(double v) {
    ersStartAt->SetRealValue(v);
    Preview();
}

void TAutoIncForm::Preview() {
    const std::string base = SanitizeFileBase(Edit1->text().toStdString());
    // The text is written back only when cleaning changed it, because setText moves the cursor to
    // the end and drops the undo history.
    if (QString::fromStdString(base) != Edit1->text()) Edit1->setText(QString::fromStdString(base));
    double start = ersStartAt->RealValue();
    // Rounds to two decimals to agree with the file name: 7.126 becomes 712.6, then 713, then
    // 7.13. A value already rounded is not written back, so a repeated call settles.
    const double rounded = std::nearbyint(start * 100.0) / 100.0;
    if (rounded != start) {
        start = rounded;
        ersStartAt->SetRealValue(start);
    }
    StaticText1->setText(QString::fromStdString(AutoIncPreviewName(base, start)));
    QFont f = StaticText1->font();
    f.setBold(true);
    // Italics mark the name as a mere preview while auto-increment is switched off.
    f.setItalic(!cbEnableAI->isChecked());
    StaticText1->setFont(f);
}

void TAutoIncForm::done(int r) {
    // Runs for both results, so a folder picked before cancelling is stored too. Without a public
    // data folder nothing is written. The path is joined without a separator, so that folder must
    // come with its trailing slash.
    std::string folder;
    GetPublicDataFolder(folder);
    if (!folder.empty()) IniFile(folder + "Kelvora.ini").WriteString("AutoInc", "Folder", AutoIncFolder);
    QDialog::done(r);
}

// ---- TfrmSnapOptions ------------------------------------------------------------------------------

TfrmSnapOptions::TfrmSnapOptions(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSnapOptions");
    auto* col = new QVBoxLayout(this);
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName("RadioGroup1");
    // The two radio buttons share the group box as parent, which makes Qt treat them as mutually
    // exclusive.
    auto* g = new QVBoxLayout(RadioGroup1);
    rbFreqResp = new QRadioButton("Frequency Response", RadioGroup1);
    rbImpulse = new QRadioButton("Impulse Response", RadioGroup1);
    rbFreqResp->setChecked(true);
    g->addWidget(rbFreqResp);
    g->addWidget(rbImpulse);
    col->addWidget(RadioGroup1);
    cbShowLegends = new QCheckBox("include curve legends?", this);
    cbShowLegends->setObjectName("cbShowLegends");
    cbAddNotes = new QCheckBox("Add text note to the graph", this);
    cbAddNotes->setObjectName("cbAddNotes");
    col->addWidget(cbShowLegends);
    col->addWidget(cbAddNotes);
    auto* row = new QHBoxLayout;
    BitBtn1 = NewButton(this, "BitBtn1", "Ok");
    btnCancel = NewButton(this, "btnCancel", "cancel");
    row->addWidget(BitBtn1);
    row->addWidget(btnCancel);
    col->addLayout(row);
    // Only the visibility changes: a legend box ticked earlier stays ticked while hidden, so its
    // state means something only for the frequency response.
    connect(rbImpulse, &QRadioButton::toggled, this, [this](bool on) { cbShowLegends->setVisible(!on); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

// Clears both check boxes so that nothing carries over from an earlier use, but leaves the choice
// between frequency and impulse response as it was.
void TfrmSnapOptions::SetUpForSnapshot() {
    setWindowTitle("Snapshot file options");
    cbShowLegends->setChecked(false);
    cbAddNotes->setChecked(false);
}

// Makes the same resets as the snapshot set-up and differs only in the title, so one dialog object
// can serve both commands.
void TfrmSnapOptions::SetUpForPrinting() {
    setWindowTitle("Graph printing options");
    cbShowLegends->setChecked(false);
    cbAddNotes->setChecked(false);
}

} // namespace kel
