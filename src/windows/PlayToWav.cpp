/*
 * Lets the user pick a file, channels and a length, arms the shared stimulus recorder, and turns
 * the captured mono samples into a stereo file. Control runs from the file choice to Start, which
 * fixes the sample rate and target count, and then to the engine's WavRecordingDone message, which
 * triggers the write. Finish only raises a flag on the recorder. Cancel, a failed reservation, a
 * finished write and closing while recording all end in btnCancelClick, which releases the buffer
 * and restores the idle controls. The recorder returned by Stimulus() is the state shared with the
 * output path, so its flags and count are accessed atomically.
 */
#include "windows/PlayToWav.h"

#include "dsp/RateConfig.h"
#include "engine/EngineHost.h"
#include "engine/stimuli/StimulusState.h"
#include "features/FeatureHost.h"
#include "io/WavFile.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/SaveFileDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <new>
#include <vector>

namespace kel {

namespace {

// Whole numbers only, from 0 to max. Both length fields share this set-up and differ in unit and
// upper limit.
TEditRealSpin* NewLengthSpin(QWidget* parent, const char* name, const QString& units, double max) {
    auto* s = new TEditRealSpin(parent);
    s->setObjectName(name);
    s->SetUnits(units);
    s->SetEngUnits(false);
    s->SetIntOnly(true);
    s->SetStepMode(smIntRound);
    s->SetMinValue(0.0);
    s->SetMaxValue(max);
    s->SetRealValue(0.0);
    s->setMinimumWidth(90);
    return s;
}

} // namespace

TfrmMakeWAVs::TfrmMakeWAVs(FeatureHost& host, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmMakeWAVs");
    setWindowTitle("Setup WAV file recording");
    Build();
    ChooseFile = [this] { return ChooseSaveFileName(this, QString(), "WAV files (*.wav)", "wav"); };
    host.OnEngineMessage(EngineEvent::WavRecordingDone, [this](const EngineMessage&) { WriteRecording(); });
}

TfrmMakeWAVs::~TfrmMakeWAVs() {
    // The output path lets go of the buffer before the window is gone.
    Stimulus().recorder.Release();
}

void TfrmMakeWAVs::Build() {
    auto* lay = new QVBoxLayout(this);
    StaticText1 = new QLabel(RecordIdleText, this);
    StaticText1->setObjectName("StaticText1");
    QFont f = StaticText1->font();
    f.setBold(true);
    StaticText1->setFont(f);
    lay->addWidget(StaticText1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    rgChannelsToRec = new QGroupBox("Record To Channel", Panel1);
    rgChannelsToRec->setObjectName("rgChannelsToRec");
    auto* ch = new QVBoxLayout(rgChannelsToRec);
    rbLeft = new QRadioButton("Left", rgChannelsToRec);
    rbRight = new QRadioButton("Right", rgChannelsToRec);
    rbBoth = new QRadioButton("Both", rgChannelsToRec);
    rbBoth->setChecked(true);
    for (QRadioButton* b : {rbLeft, rbRight, rbBoth}) ch->addWidget(b);
    panel->addWidget(rgChannelsToRec);
    auto* length = new QGroupBox("Length to Record", Panel1);
    length->setObjectName("gbLength");
    auto* len = new QGridLayout(length);
    ersMinutes = NewLengthSpin(length, "ersMinutes", "min", WavRecMaxSeconds / 60);
    ersSeconds = NewLengthSpin(length, "ersSeconds", "sec", 59.0);
    // With minutes at 0, an untouched form records ten seconds.
    ersSeconds->SetRealValue(10.0);
    len->addWidget(ersMinutes, 0, 0);
    len->addWidget(ersSeconds, 0, 1);
    btnSelectFile = new QPushButton("Filename to Save", length);
    btnSelectFile->setObjectName("btnSelectFile");
    len->addWidget(btnSelectFile, 1, 0, 1, 2);
    panel->addWidget(length);
    lay->addWidget(Panel1);

    auto* buttons = new QHBoxLayout();
    btnStart = new QPushButton("Start", this);
    btnStart->setObjectName("btnStart");
    btnEnd = new QPushButton("Finish", this);
    btnEnd->setObjectName("btnEnd");
    btnCancel = new QPushButton("cancel", this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* b : {btnStart, btnEnd, btnCancel}) {
        // Start and cancel wait for a file name, and Finish waits until the recorder is armed.
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);

    connect(btnSelectFile, &QPushButton::clicked, this, [this] { btnSelectFileClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnEnd, &QPushButton::clicked, this, [this] { btnEndClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(true); });
    // Sixty minutes at most: a full hour leaves no seconds.
    ersMinutes->EditReal()->OnValChange = [this](TEditReal*, double) {
        // The same check sits on both fields because either can be edited last: with 0 min 10 sec,
        // raising minutes to 60 clears the 10, and typing seconds while minutes stands at 60
        // clears them again.
        if (ersMinutes->RealValue() >= WavRecMaxSeconds / 60) ersSeconds->SetRealValue(0.0);
    };
    ersSeconds->EditReal()->OnValChange = [this](TEditReal*, double) {
        if (ersMinutes->RealValue() >= WavRecMaxSeconds / 60) ersSeconds->SetRealValue(0.0);
    };
}

void TfrmMakeWAVs::showEvent(QShowEvent* e) {
    // Only the first show resets the minutes; later shows keep the length the user last entered.
    if (!shownOnce_) {
        shownOnce_ = true;
        ersMinutes->SetRealValue(0.0);
    }
    QWidget::showEvent(e);
}

void TfrmMakeWAVs::closeEvent(QCloseEvent* e) {
    // Closing while recording stops it like cancel, so nothing records into a hidden window.
    if (Stimulus().recorder.WavRecActive.load()) btnCancelClick(true);
    // A close without a recording skips the cancel, so a chosen file and the enabled Start button
    // survive until the window is shown again.
    QWidget::closeEvent(e);
}

void TfrmMakeWAVs::btnSelectFileClick() {
    const QString name = ChooseFile ? ChooseFile() : QString();
    // Backing out of the dialog keeps any earlier file name and leaves the buttons as they were.
    if (name.isEmpty()) return;
    WavRecFileName = name.toStdString();
    btnStart->setEnabled(true);
    btnCancel->setEnabled(true);
}

void TfrmMakeWAVs::btnStartClick() {
    if (WavRecFileName.empty()) return;
    Panel1->setEnabled(false);
    Panel1->hide();
    // Lets the hidden panel repaint before Arm reserves the buffer for the whole length.
    QApplication::processEvents();
    // The rate is kept from Start because the target count is based on it and WriteRecording later
    // hands the same value to the file writer.
    WavRecRate = CurrentRate()->SampleRate;
    const double seconds = std::min(ersMinutes->RealValue() * 60.0 + ersSeconds->RealValue(),
                                    static_cast<double>(WavRecMaxSeconds));
    // Seconds become a sample count, rounded to the nearest whole sample: 1 min 30 sec at 48000
    // gives 90 * 48000 = 4320000.
    const int target = static_cast<int>(std::nearbyint(std::max(seconds, 0.0) * WavRecRate));
    try {
        Stimulus().recorder.Arm(target);
    } catch (const std::bad_alloc&) {
        ShowAppMessage(WavWriteFailedText);
        // The panel is already hidden and disabled here, so the cancel path is needed to bring it
        // back; it also hides the window.
        btnCancelClick(true);
        return;
    }
    btnCancel->setEnabled(true);
    btnEnd->setEnabled(true);
    btnStart->setEnabled(false);
    StaticText1->setText(RecordingText);
}

void TfrmMakeWAVs::btnEndClick() {
    btnEnd->setEnabled(false);
    // Nothing is written here: the file follows when the done message reaches WriteRecording.
    // Cancel stays enabled in the meantime.
    Stimulus().recorder.WavRecFinish.store(true);
}

void TfrmMakeWAVs::WriteRecording() {
    StimulusRecorder& rec = Stimulus().recorder;
    // Recording is stopped before the count is read, and the buffer is released only at the end
    // through btnCancelClick, after the samples have been copied.
    rec.Stop();
    const int count = rec.WavRecCount.load(std::memory_order_acquire);
    // Both conditions must hold for a file: the done flag is set and at least one sample arrived.
    // btnCancelClick clears that flag, so a cancelled recording is not written.
    if (!rec.WavRecDone.load() || count <= 0) {
        ShowAppMessage(WavNotCreatedText);
    } else {
        const bool left = rbLeft->isChecked() || rbBoth->isChecked();
        const bool right = rbRight->isChecked() || rbBoth->isChecked();
        bool ok = false;
        try {
            std::vector<std::int16_t> frames(2 * static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                const std::int16_t s = rec.WavRecBuffer[static_cast<std::size_t>(i)];
                // Each mono sample fills one left/right pair: sample 3 goes to entries 6 and 7.
                // With "Right" chosen, entry 6 is 0 and entry 7 holds the sample.
                frames[2 * static_cast<std::size_t>(i)] = left ? s : 0;
                frames[2 * static_cast<std::size_t>(i) + 1] = right ? s : 0;
            }
            ok = WriteWavFile(WavRecFileName, frames.data(), count * 4, 2, WavRecRate, 16);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (ok)
            ShowAppMessage(
                QString("WAV file \n%1\n created successfully.").arg(QString::fromStdString(WavRecFileName)));
        else
            ShowAppMessage(WavWriteFailedText);
    }
    btnCancelClick(true);
}

// Common return to idle. All three buttons go off, so a file has to be chosen again before the
// next Start, although WavRecFileName keeps its old value.
void TfrmMakeWAVs::btnCancelClick(bool byUser) {
    StimulusRecorder& rec = Stimulus().recorder;
    rec.Release();
    rec.WavRecDone.store(false);
    rec.WavRecFinish.store(false);
    for (QPushButton* b : {btnStart, btnEnd, btnCancel}) b->setEnabled(false);
    Panel1->show();
    Panel1->setEnabled(true);
    if (isVisible()) btnSelectFile->setFocus();
    if (!byUser) ShowAppMessage(WavSaveCancelledText);
    StaticText1->setText(RecordIdleText);
    hide();
}

} // namespace kel
