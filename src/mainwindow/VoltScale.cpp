/*
 * Turns the chosen vertical scale into a dB offset and a unit text for the level axes. The
 * constructor builds the controls, loads the stored [Accel] values and only then connects the
 * handlers. From there a change of choice, units, sensitivity, weight or scale ends in UnitChoice,
 * which stores the result in the shared device state, refreshes the input scale and notifies the
 * main window. Closing passes through done, which writes the values back; the selected item is not
 * among them, so a new form starts at Normal.
 */
#include "mainwindow/VoltScale.h"

#include "engine/devices/DeviceSelection.h"
#include "engine/devices/RecordGain.h"
#include "io/IniFile.h"
#include "io/Paths.h"
#include "widgets/EditReal.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace kel {

namespace {

// Logarithmic steps suit the sensitivity and the weights; ersDbOffset, which may be zero or
// negative, is switched to smReal by the constructor.
TEditRealSpin* NewSpin(QWidget* parent, const char* name, double minV, double maxV, double value) {
    auto* s = new TEditRealSpin(parent);
    s->setObjectName(name);
    s->SetMinValue(minV);
    s->SetMaxValue(maxV);
    s->SetRealValue(value);
    s->SetStepMode(smLog);
    s->setMinimumSize(140, 24);
    return s;
}

// The file name is appended without a separator, so the folder must already end in one. An empty
// result means there is no folder, and callers then skip reading or writing.
std::string IniPath() {
    std::string folder;
    GetPublicDataFolder(folder);
    return folder.empty() ? std::string() : folder + "Kelvora.ini";
}

} // namespace

// accSens and kg must be above zero because of the logarithms. With accSens 0.005, item 1 gives
// refDB + 46.02 dB; item 2 with 0.453592 kg (1 lb) adds -6.87 and gives refDB + 39.15 dB. Item 3
// ignores the reference, and an unlisted item gives 0 like Normal.
double VoltScaleOffsetFor(int item, double refDB, double accSens, double kg, double arbDB) {
    switch (item) {
    case 1:
        return refDB - 20.0 * std::log10(accSens);
    case 2:
        return 20.0 * std::log10(kg) + refDB - 20.0 * std::log10(accSens);
    case 3:
        return arbDB;
    default:
        return 0.0;
    }
}

TVoltScaleForm::TVoltScaleForm(QWidget* parent) : QDialog(parent) {
    setObjectName("VoltScaleForm");
    setWindowTitle("Alt Scale");
    auto* col = new QVBoxLayout(this);
    auto* box = new QGroupBox("vertical scale", this);
    box->setObjectName("VSgroup");
    auto* b = new QVBoxLayout(box);
    VSgroup = new QButtonGroup(this);
    // The ids 0 to 3 are the item numbers that VoltScaleOffsetFor and UnitChoice test, so the
    // order of the texts must match them.
    int id = 0;
    for (const char* item : {"Normal", "Acceleration", "Force", "Arbitrary"}) {
        auto* rb = new QRadioButton(item, box);
        VSgroup->addButton(rb, id++);
        b->addWidget(rb);
    }
    VSgroup->button(0)->setChecked(true);
    col->addWidget(box);

    auto* grid = new QGridLayout;
    // Sensitivities and masses are positive: their logarithms enter the offset.
    ersAccel = NewSpin(this, "ersAccel", 1e-9, 1e6, 0.005);
    ersAccel->SetUnits("V/(m/s2)");
    ersLbs = NewSpin(this, "ersLbs", 1e-6, 1e6, 1.0);
    ersLbs->SetUnits("lb");
    ersLbs->SetEngUnits(false);
    ersKgs = NewSpin(this, "ersKgs", 1e-6, 1e6, KgPerLb);
    ersKgs->SetUnits("kg");
    ersKgs->SetEngUnits(false);
    grid->addWidget(new QLabel("Accelerometer", this), 0, 0);
    grid->addWidget(ersAccel, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Weight", this), 1, 0);
    grid->addWidget(ersLbs, 1, 1);
    grid->addWidget(ersKgs, 1, 2);
    col->addLayout(grid);

    pGeneral = new QWidget(this);
    pGeneral->setObjectName("pGeneral");
    auto* g = new QGridLayout(pGeneral);
    g->setContentsMargins(0, 0, 0, 0);
    edVertUnits = new QLineEdit("dB??", pGeneral);
    edVertUnits->setObjectName("edVertUnits");
    ersDbOffset = NewSpin(pGeneral, "ersDbOffset", -1000.0, 1000.0, 0.0);
    ersDbOffset->SetStepMode(smReal);
    ersDbOffset->SetRealInc(1.0);
    g->addWidget(new QLabel("units", pGeneral), 0, 0);
    g->addWidget(edVertUnits, 0, 1);
    g->addWidget(new QLabel("scale", pGeneral), 1, 0);
    g->addWidget(ersDbOffset, 1, 1);
    col->addWidget(pGeneral);
    pGeneral->setVisible(false);

    const std::string ini = IniPath();
    if (!ini.empty()) {
        const IniDocument doc = IniDocument::Load(ini);
        // The typed reader fills in defaults for missing keys, while doc can tell whether a key is
        // there at all.
        IniFile reader(ini);
        ersAccel->SetRealValue(reader.ReadFloat("Accel", "AccSens", 0.005));
        edVertUnits->setText(QString::fromStdString(reader.ReadString("Accel", "ArbUnits", "dB??")));
        // A default of 0.0 looks the same as a stored 0.0, so presence is recorded separately for
        // FormShow.
        arbSensStored_ = doc.Value("Accel", "ArbSens").has_value();
        ersDbOffset->SetRealValue(reader.ReadFloat("Accel", "ArbSens", 0.0));
        // Only pounds are stored; kilograms are derived, so 10 lb shows as 4.53592 kg.
        const double lbs = reader.ReadFloat("Accel", "MassLbs", 1.0);
        ersLbs->SetRealValue(lbs);
        ersKgs->SetRealValue(lbs * KgPerLb);
    }

    // idClicked and textEdited report user actions only, so code that sets these controls must
    // call UnitChoice itself.
    connect(VSgroup, &QButtonGroup::idClicked, this, [this] { UnitChoice(); });
    connect(edVertUnits, &QLineEdit::textEdited, this, [this] { UnitChoice(); });
    ersAccel->EditReal()->OnValChange = [this](TEditReal*, double) { UnitChoice(); };
    ersDbOffset->EditReal()->OnValChange = [this](TEditReal*, double) { UnitChoice(); };
    ersLbs->EditReal()->OnValChange = [this](TEditReal*, double v) { LbsChanged(v); };
    ersKgs->EditReal()->OnValChange = [this](TEditReal*, double v) { KgsChanged(v); };
}

// checkedId is -1 when no button is checked; that reads as Normal.
int TVoltScaleForm::ItemIndex() const {
    return std::max(0, VSgroup->checkedId());
}

// item must be 0 to 3, since button() returns null for an unknown id.
void TVoltScaleForm::SetItemIndex(int item) {
    VSgroup->button(item)->setChecked(true);
    UnitChoice();
}

// Kilograms are updated first because UnitChoice takes the mass from ersKgs.
void TVoltScaleForm::LbsChanged(double lbs) {
    ersKgs->SetRealValue(lbs * KgPerLb);
    UnitChoice();
}

// The offset already sees the new mass here; pounds are updated because SaveSettings stores that
// field.
void TVoltScaleForm::KgsChanged(double kg) {
    ersLbs->SetRealValue(kg / KgPerLb);
    UnitChoice();
}

void TVoltScaleForm::UnitChoice() {
    const int item = ItemIndex();
    // Item 3 has no entry in the table and takes the user's text instead.
    static const char* const units[] = {"dBSPL", "dB[m/S2]", "dB[N]"};
    VertUnitsText = item < 3 ? units[item] : edVertUnits->text().toStdString();
    pGeneral->setVisible(item == 3);
    // The offset and the flag are stored before UpdateInputScale, and the callback comes last so
    // that it finds the text and the scale already current.
    Devices().VoltScaleOffsetDB.store(VoltScaleOffsetFor(item, Devices().VoltScaleRefDB.load(),
                                                         ersAccel->RealValue(), ersKgs->RealValue(),
                                                         ersDbOffset->RealValue()));
    Devices().UseVoltScale.store(item != 0);
    UpdateInputScale();
    if (UnitsChanged) UnitsChanged();
}

void TVoltScaleForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

// Qt sends a show event each time the dialog appears; the flag limits this step to the first, so a
// scale typed later survives reopening.
void TVoltScaleForm::FormShow() {
    if (VoltScaleShown) return;
    VoltScaleShown = true;
    // The stored scale is the user's: only without one does the scale start at 0.
    if (!arbSensStored_) ersDbOffset->SetRealValue(0.0);
}

// The document is loaded afresh so that keys changed by others since the form was built are kept.
void TVoltScaleForm::SaveSettings() const {
    const std::string ini = IniPath();
    if (ini.empty()) return;
    IniDocument doc = IniDocument::Load(ini);
    doc.SetValue("Accel", "AccSens", FormatIniFloat(ersAccel->RealValue()));
    doc.SetValue("Accel", "ArbUnits", edVertUnits->text().toStdString());
    doc.SetValue("Accel", "ArbSens", FormatIniFloat(ersDbOffset->RealValue()));
    doc.SetValue("Accel", "MassLbs", FormatIniFloat(ersLbs->RealValue()));
    doc.Save(ini);
}

void TVoltScaleForm::done(int r) {
    SaveSettings();
    QDialog::done(r);
}

} // namespace kel
