#include "windows/MicSel.h"

#include "dsp/Rounding.h"
#include "engine/EngineHost.h"
#include "engine/devices/CalDownload.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "io/DataMathText.h"
#include "io/IniFile.h"
#include "io/Paths.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/TitleEdit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kel {

namespace {

namespace fs = std::filesystem;

QPixmap Lamp(const QColor& c) {
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(c);
    g.drawEllipse(2, 2, 16, 16);
    return p;
}

// The folder of a slot's copy inside the public data folder: each slot has its own, so that no other
// slot's copy (nor the calibration dialog's copy, which lies in the data folder itself) can take its
// name, while the file keeps its own name and so its serial number.
std::string SlotFolder(const std::string& dataFolder, int slot) {
    return dataFolder + "MicSlot" + std::to_string(slot) + "/";
}

bool InsideFolder(const std::string& file, const std::string& folder) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path d = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const auto rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != "..";
}

std::string IniPath() {
    std::string folder;
    GetPublicDataFolder(folder);
    return folder.empty() ? std::string() : folder + "Kelvora.ini";
}

} // namespace

// ---- TMicSelForm ----------------------------------------------------------------------------------

TMicSelForm::TMicSelForm(QWidget* parent) : QDialog(parent) {
    setObjectName("MicSelForm");
    setWindowTitle("Microphone Calibration Select");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    ImgRed = Lamp(QColor(230, 0, 0));
    ImgNoRed = Lamp(QColor(0, 170, 0));

    auto* col = new QVBoxLayout(this);
    MainMenu = new QMenuBar(this);
    configure1 = MainMenu->addAction("configure");
    configure1->setObjectName("configure1");
    col->setMenuBar(MainMenu);
    for (int i = 0; i < kSlots; ++i) {
        const QString n = QString::number(i + 1);
        auto* panel = new QFrame(this);
        panel->setObjectName(i == 2 ? "Pb3" : "pb" + n);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(panel);
        Image[i] = new QLabel(panel);
        Image[i]->setObjectName("Image" + n);
        stDesc[i] = new QLabel("0 degrees", panel);
        stDesc[i]->setObjectName("stDesc" + n);
        stDesc[i]->setMinimumWidth(180);
        stSN[i] = new QLabel("serno", panel);
        stSN[i]->setObjectName("stSN" + n);
        stSN[i]->setMinimumWidth(80);
        row->addWidget(Image[i]);
        row->addWidget(stDesc[i], 1);
        row->addWidget(new QLabel("S/N", panel));
        row->addWidget(stSN[i]);
        panel->installEventFilter(this);
        pb[i] = panel;
        col->addWidget(panel);
    }

    ChooseFile = [this] {
        return ChooseOpenFileName(this, "Select Kelvora calibration file",
                                  "KV calibration file (kvm) (*.kvm *.KVM)");
    };
    RunTitleEdit = [](TTitleEditForm& f) { return f.exec(); };
    CalibrationChanged = [] {
        UpdateMainCaption(Devices().MicPresent.load(), Devices().Is96kMic.load(),
                          !Devices().SoundcardPlaying.load());
    };
    connect(configure1, &QAction::triggered, this, [this] { configure1Click(); });
    Refresh();
}

void TMicSelForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

bool TMicSelForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        const auto it = std::find(pb.begin(), pb.end(), watched);
        if (it != pb.end()) {
            pbClick(static_cast<int>(it - pb.begin()) + 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TMicSelForm::FormShow() {
    if (!slotsRead_) {
        slotsRead_ = true;
        const std::string ini = IniPath();
        if (!ini.empty()) {
            const IniDocument doc = IniDocument::Load(ini);
            for (int i = 1; i <= kSlots; ++i) {
                const std::string n = std::to_string(i);
                SlotDescs[i] = doc.Value("MicArray", "MicDesc" + n).value_or("");
                ConvertStoredPath(doc.Value("MicArray", "CalFile" + n).value_or(""), SlotCalFiles[i]);
            }
        }
    }
    Refresh();
}

bool TMicSelForm::SlotInForce(int n) const {
    const std::string& file = SlotCalFiles[static_cast<std::size_t>(n)];
    if (file.empty() || SerialInForce() == NoMicSerial) return false;
    const std::string& inForce = Calibration().MicCalFileName;
    std::error_code ec;
    return file == inForce || fs::equivalent(file, inForce, ec);
}

int TMicSelForm::ShownSlot() const {
    if (SelectedSlot >= 1 && SelectedSlot <= kSlots && SlotInForce(SelectedSlot)) return SelectedSlot;
    for (int n = 1; n <= kSlots; ++n)
        if (SlotInForce(n)) return n;
    return 0;
}

void TMicSelForm::Refresh() {
    const int shown = ShownSlot();
    for (int i = 0; i < kSlots; ++i) {
        const std::string& file = SlotCalFiles[static_cast<std::size_t>(i) + 1];
        Image[i]->setPixmap(i + 1 == shown ? ImgRed : ImgNoRed);
        stDesc[i]->setText(QString::fromStdString(SlotDescs[static_cast<std::size_t>(i) + 1]));
        std::string serial;
        ExtractFileNameNoExt(file, serial);
        // A slot whose file is gone says so, with the path it looked for.
        const bool gone = !file.empty() && !FileThere(file);
        stSN[i]->setText(QString::fromStdString(gone ? serial + " (missing)" : serial));
        stSN[i]->setStyleSheet(gone ? "color: #c00000;" : QString());
        stSN[i]->setToolTip(gone ? QString::fromStdString(file + " is missing") : QString());
    }
    // A longer serial text widens the window rather than being cut at its edge.
    if (layout() != nullptr) layout()->activate();
    resize(size().expandedTo(sizeHint()));
}

void TMicSelForm::pbClick(int n) {
    SelectedSlot = n;
    const std::string& file = SlotCalFiles[n];
    if (!file.empty() && !FileThere(file))
        ReportEngineNotice(EngineNotice::CalibrationFileMissing,
                           file + ": not found\n\n" + CalibrationInForceText());
    // A file that is gone or does not load leaves the calibration in use as it was, name included; the
    // lamp stays on the slot of the calibration in force.
    if (file.empty() || !FileThere(file) || !LoadMicCalFile(file, false)) {
        Refresh();
        return;
    }
    CheckDeviceRateChange();
    Calibration().MicCalFileName = file;
    std::string folder;
    GetPublicDataFolder(folder);
    // A file kept in the data folder already (a slot's copy) is not copied again: its copy would take
    // the place of another file of the same name there, perhaps another microphone's. Nor does a
    // copy replace a file that another slot uses.
    if (!folder.empty() && !InsideFolder(file, folder)) {
        std::string name;
        NameFromPath(file, name);
        const auto other = std::find_if(SlotCalFiles.begin(), SlotCalFiles.end(), [&](const std::string& f) {
            std::error_code ec;
            return !f.empty() && fs::equivalent(f, folder + name, ec);
        });
        if (other == SlotCalFiles.end()) CopyFileIntoFolder(file, folder);
    }
    // The new microphone's sensitivity reaches the level at once, not at the next gain change.
    UpdateInputScale();
    Refresh();
    if (CalibrationChanged) CalibrationChanged();
}

void TMicSelForm::configure1Click() {
    if (!titleEdit_) titleEdit_ = new TTitleEditForm(this);
    titleEdit_->SetInstruction("Enter a description for microphone #" + QString::number(SelectedSlot));
    if (!RunTitleEdit || RunTitleEdit(*titleEdit_) != 1) return;
    const QString file = ChooseFile ? ChooseFile() : QString();
    if (file.isEmpty()) return;
    std::string stored = file.toStdString();
    // Only a calibration becomes a slot's file: anything else would replace the slot's good copy.
    MicCalFile check;
    if (const MicCalFileStatus status = ReadMicCalFile(stored, check); status != MicCalFileStatus::Ok) {
        ReportEngineNotice(EngineNotice::CalibrationFileRejected,
                           stored + ": " +
                               (status == MicCalFileStatus::Unreadable ? "cannot be read" : check.Why));
        return;
    }
    std::string folder;
    GetPublicDataFolder(folder);
    std::string copy;
    std::error_code ec;
    // Without a copy the slot keeps the file where it is.
    if (!folder.empty() && (fs::create_directories(SlotFolder(folder, SelectedSlot), ec), !ec) &&
        CopyFileIntoFolder(stored, SlotFolder(folder, SelectedSlot), &copy))
        stored = copy;
    SlotDescs[SelectedSlot] = titleEdit_->Text().toStdString();
    SlotCalFiles[SelectedSlot] = stored;
    Refresh();
    const std::string ini = IniPath();
    if (ini.empty()) return;
    IniDocument doc = IniDocument::Load(ini);
    const std::string n = std::to_string(SelectedSlot);
    doc.SetValue("MicArray", "MicDesc" + n, SlotDescs[SelectedSlot]);
    doc.SetValue("MicArray", "CalFile" + n, stored);
    doc.Save(ini);
}

// ---- TAdjForm -------------------------------------------------------------------------------------

QString TrimLabelText(int position) {
    const double v = position / 10.0;
    std::string s;
    FloatToStrDot(s, v);
    return QString::fromStdString((v > 0.0 ? "+" : "") + s + " dB");
}

TAdjForm::TAdjForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AdjForm");
    setWindowTitle(" Trim");
    auto* col = new QVBoxLayout(this);
    auto* group = new QGroupBox("sensitivity trim", this);
    auto* g = new QVBoxLayout(group);
    tbSens = new QSlider(Qt::Horizontal, group);
    tbSens->setObjectName("tbSens");
    tbSens->setRange(-100, 100);
    tbSens->setValue(0);
    tbSens->setTickInterval(10);
    tbSens->setTickPosition(QSlider::TicksBelow);
    tbSens->setMinimumWidth(300);
    lbSensTrim = new QLabel("0 dB", group);
    lbSensTrim->setObjectName("lbSensTrim");
    lbSensTrim->setAlignment(Qt::AlignCenter);
    g->addWidget(tbSens);
    g->addWidget(lbSensTrim);
    col->addWidget(group);
    auto* note =
        new QLabel("Trim sensitivity only with SPL display and a \ntrusted microphone calibrator", this);
    note->setObjectName("Memo1");
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(note);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(2000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(tbSens, &QSlider::valueChanged, this, [this] { tbSensChange(); });
}

void TAdjForm::tbSensChange() {
    const int pos = tbSens->value();
    SetMicTrim(pos / 10.0); // trim, its amplitude and the input scale
    lbSensTrim->setText(TrimLabelText(pos));
    // Later movements do not push the store further out: the value current when it fires is stored.
    if (!Timer1->isActive()) Timer1->start();
}

void TAdjForm::Timer1Timer() {
    Timer1->stop();
    const std::string ini = IniPath();
    if (!ini.empty()) IniFile(ini).WriteFloat("MicPars", "Trim", Calibration().MicTrim.load());
}

void TAdjForm::ShowTrim() {
    const int pos =
        std::clamp(static_cast<int>(RoundHalfEven(Calibration().MicTrim.load() * 10.0)), -100, 100);
    QSignalBlocker block(tbSens);
    tbSens->setValue(pos);
    lbSensTrim->setText(TrimLabelText(pos));
}

void TAdjForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!Timer1->isActive()) ShowTrim();
}

void TAdjForm::closeEvent(QCloseEvent* e) {
    Timer1Timer();
    QDialog::closeEvent(e);
}

} // namespace kel
