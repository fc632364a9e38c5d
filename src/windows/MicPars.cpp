#include "windows/MicPars.h"

#include "engine/EngineHost.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "io/IniFile.h"
#include "io/Paths.h"
#include "widgets/AppMessage.h"
#include "widgets/SaveFileDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace kel {

QString CalNotFoundText(const QString& serno, const QString& reason) {
    return "Kelvora could NOT locate or load the requested calibration file " + serno + ".kvm" +
           "\r\n\r\n        **Make sure your computer is connected to the internet**" +
           (reason.isEmpty() ? QString() : "\r\n\r\nReason: " + reason);
}

// ---- TSernoForm -----------------------------------------------------------------------------------

TSernoForm::TSernoForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SernoForm");
    setWindowTitle("SernoForm");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* col = new QVBoxLayout(this);
    Label1 = new QLabel("Enter the Serial Number of your Kelvora and click 'Look Up'", this);
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    // Two digits, a letter or digit, four digits; the check in BitBtn1Click is what counts.
    MaskEdit1->setInputMask("00n0000; ");
    MaskEdit1->setMaxLength(7);
    BitBtn1 = new QPushButton("Look Up", this);
    BitBtn1->setObjectName("BitBtn1");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    // Enter in the edit moves on to "Look Up" instead of pressing a default button.
    for (QPushButton* b : {BitBtn1, btnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(MaskEdit1);
    row->addWidget(BitBtn1);
    row->addWidget(btnCancel);
    col->addWidget(Label1);
    col->addLayout(row);
    connect(MaskEdit1, &QLineEdit::returnPressed, BitBtn1, [this] { BitBtn1->setFocus(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TSernoForm::BitBtn1Click() {
    Serno = NormalizeSerno(MaskEdit1->text().toStdString());
    if (IsValidSerno(Serno))
        done(1);
    else
        ShowAppMessage(SernoFormText);
}

// ---- TGetMicParsform ------------------------------------------------------------------------------

TGetMicParsform::TGetMicParsform(QWidget* parent) : QDialog(parent) {
    setObjectName("GetMicParsform");
    setWindowTitle(" Kelvora Calibration Values");
    auto* col = new QVBoxLayout(this);
    gbKV2 = new QGroupBox("Kelvora Calibration File Load", this);
    gbKV2->setObjectName("gbKV2");
    auto* g = new QVBoxLayout(gbKV2);
    g->addWidget(new QLabel("browse to the correction file for your Kelvora", gbKV2));
    auto* fileRow = new QHBoxLayout;
    FileNameEd = new QLineEdit(gbKV2);
    FileNameEd->setObjectName("FileNameEd");
    FileNameEd->setReadOnly(true);
    FileNameEd->setEnabled(false);
    FileNameEd->setMinimumWidth(360);
    BitBtn1 = new QPushButton("web", gbKV2);
    BitBtn1->setObjectName("BitBtn1");
    OpenFileBtn = new QPushButton("local", gbKV2);
    OpenFileBtn->setObjectName("OpenFileBtn");
    OpenFileBtn->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    fileRow->addWidget(FileNameEd, 1);
    fileRow->addWidget(BitBtn1);
    fileRow->addWidget(OpenFileBtn);
    g->addLayout(fileRow);
    col->addWidget(gbKV2);

    auto* buttons = new QHBoxLayout;
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("btnApply");
    btnApply->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->installEventFilter(this);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    col->addLayout(buttons);

    SernoForm = new TSernoForm(this);

    ChooseFile = [this](const QString& start) {
        return ChooseOpenFileName(this, QString(), "KV calibration file (kvm) (*.kvm *.KVM)", start);
    };
    RunSernoForm = [](TSernoForm& f) { return f.exec(); };
    CaptionChanged = [] {
        UpdateMainCaption(Devices().MicPresent.load(), Devices().Is96kMic.load(),
                          !Devices().SoundcardPlaying.load());
    };

    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(OpenFileBtn, &QPushButton::clicked, this, [this] { OpenFileBtnClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TGetMicParsform::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TGetMicParsform::FormShow() {
    btnApply->setFocus();
    FileNameEd->setText(OpenDialogFileName);
}

bool TGetMicParsform::eventFilter(QObject* watched, QEvent* e) {
    if (watched == btnCancel && e->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(e);
        btnCancelMouseDown(m->button(), m->modifiers());
    }
    return QDialog::eventFilter(watched, e);
}

void TGetMicParsform::btnCancelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    if (button != Qt::RightButton || !(mods & Qt::ShiftModifier)) return;
    if (AppMessageDlg("Use NO CALIBRATION at all?", MsgDlgType::mtConfirmation, mbYes | mbNo, 0) == mrYes)
        UseNoCalibration = true;
}

void TGetMicParsform::RebuildCaption() {
    if (CaptionChanged) CaptionChanged();
}

bool TGetMicParsform::btnApplyClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string folder;
    GetPublicDataFolder(folder);
    if (!folder.empty()) {
        if (FileNameEd->text().isEmpty() || !FileNameEd->isEnabled()) {
            QApplication::restoreOverrideCursor();
            ShowAppMessage(CalNotSelectedText);
            return false;
        }
        const std::string file = OpenDialogFileName.toStdString();
        // Only a calibration is remembered and copied: a file that changed on disk since it was chosen
        // must not replace the good copy in the data folder or become the next start's calibration.
        // (A file that is gone only fails to copy, as before.)
        if (MicCalFile check; FileThere(file) && ReadMicCalFile(file, check) != MicCalFileStatus::Ok) {
            QApplication::restoreOverrideCursor();
            ReportEngineNotice(EngineNotice::CalibrationFileRejected, file + ": " + check.Why);
            return false;
        }
        CheckDeviceRateChange();
        IniFile ini(folder + "Kelvora.ini");
        ini.WriteInteger("MicPars", "LastUsedMicV", 2);
        ini.WriteString("MicPars", "LastMicFileName", file);
        Calibration().MicCalFileName = file;
        // A failed copy is no reason to refuse the calibration; the file in use stays where it is.
        CopyFileIntoFolder(file, folder);
        // The sweep inverses are built again with the new correction when next needed.
        Stimulus().InvSweepSpectrum.store(nullptr);
        Stimulus().InvShortSweepSpectrum.store(nullptr);
    }
    QApplication::restoreOverrideCursor();
    UpdateInputScale();
    Calibration().AppliedCalFileName.clear();
    done(1);
    return true;
}

void TGetMicParsform::OpenFileBtnClick() {
    const QString file = ChooseFile ? ChooseFile(OpenDialogFileName) : QString();
    if (file.isEmpty()) return;
    if (LoadMicCalFile(file.toStdString(), false)) {
        // Remembered only once it loaded: Apply writes and copies this name.
        OpenDialogFileName = file;
        // The load asks for the file to be applied at once.
        FileNameEd->setText(QString::fromStdString(Calibration().CalFileNameBoxText));
        FileNameEd->setEnabled(true);
        btnApplyClick();
        Calibration().MicSerial = Calibration().SernoFieldText;
    } else {
        ShowAppMessage(CalLocalLoadFailedText);
        // The calibration in force stays, and the caption goes on naming it.
        Calibration().MicSerial = SerialInForce();
    }
    RebuildCaption();
}

DownloadResult TGetMicParsform::FetchOnHelperThread(const CalDownloadNames& names) {
    DownloadResult result;
    std::atomic<bool> cancel{false};
    setEnabled(false);
    QProgressDialog progress(this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setRange(0, 0); // a busy note: the length of the reply is not known
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    std::string name;
    NameFromPath(names.finalFile, name);
    const QString what = "Fetching " + QString::fromStdString(name) + " from the calibration server";
    const long limitS = (Limits.totalTimeoutMs + 999) / 1000;
    QElapsedTimer clock;
    clock.start();
    const auto note = [&] {
        if (progress.wasCanceled()) cancel.store(true);
        progress.setLabelText(what + "\n" + QString::number(clock.elapsed() / 1000) + " s (gives up after " +
                              QString::number(limitS) + " s)");
    };
    note();
    QTimer tick;
    tick.setInterval(250);
    connect(&tick, &QTimer::timeout, &progress, note);
    // The transfer notices within about a second; the note hides at once.
    connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancel.store(true); });
    QEventLoop loop;
    std::thread worker([&] {
        result = FetchCalFile(names.url, names.tempFile, Limits, &cancel);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    DownloadProgress = &progress;
    progress.show();
    tick.start();
    // The dialog is disabled and the note is modal to it: only Cancel takes the user's input.
    loop.exec();
    worker.join();
    DownloadProgress = nullptr;
    setEnabled(true);
    return result;
}

void TGetMicParsform::BitBtn1Click() {
    bool notFoundOnce = false;
    for (;;) {
        if (!RunSernoForm || RunSernoForm(*SernoForm) != 1) break;
        const std::string serno = SernoForm->Serno;
        if (!IsValidSerno(serno)) break; // the serial form refuses these; never sent
        std::string folder;
        GetPublicDataFolder(folder);
        const CalDownloadNames names = MakeCalDownloadNames(CalServerAddress(), folder, serno);
        const DownloadResult r = FetchOnHelperThread(names);
        const QString q = QString::fromStdString(serno);
        // The user gave up: nothing to report, nothing changed.
        if (r.status == DownloadStatus::Cancelled) break;
        if (r.status == DownloadStatus::FileError) {
            // Nothing could be written: asking again would fail the same way.
            ShowAppMessage(CalNotFoundText(q, QString::fromStdString(DownloadFailureText(r, Limits))));
            break;
        }
        std::string why = DownloadFailureText(r, Limits);
        if (r.status == DownloadStatus::Ok && AcceptDownloadedCalFile(names, &why)) {
            FileNameEd->setEnabled(true);
            FileNameEd->setText(QString::fromStdString(names.finalFile));
            OpenDialogFileName = QString::fromStdString(names.finalFile);
            btnApplyClick();
            FileNameEd->setEnabled(false);
            ShowAppMessage("Mic Calibration file " + q + ".kvm loaded successfully!");
            Calibration().MicSerial = serno;
            break;
        }
        ShowAppMessage(CalNotFoundText(q, QString::fromStdString(why)));
        notFoundOnce = true;
    }
    if (notFoundOnce) SernoForm->Serno = NoMicSerial;
    RebuildCaption();
}

void Cal1Click(TGetMicParsform& form) {
    if (form.UseNoCalibration) {
        ShowAppMessage(CalTurnedOffText);
        return;
    }
    std::string folder;
    GetPublicDataFolder(folder);
    std::string name = Calibration().MicCalFileName;
    // Only the dialog is pre-filled: the calibration in force keeps its name.
    if (!folder.empty())
        ConvertStoredPath(IniFile(folder + "Kelvora.ini").ReadString("MicPars", "LastMicFileName", ""), name);
    form.OpenDialogFileName = QString::fromStdString(name);
    form.exec();
}

} // namespace kel
