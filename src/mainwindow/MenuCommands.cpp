/*
 * Turns menu clicks, and two hidden Shift+Alt clicks, into changes of the shared device, capture,
 * playback and analysis state. The constructor fills the replaceable dialog steps with their
 * defaults and connects the menu entries. A command then reads the current value, asks through one
 * of those steps, limits the answer and stores it. The hidden clicks arrive through eventFilter,
 * and a typed code passes MatchAccessCode before RunAccessCode acts on it. The constructor looks
 * up menus, pages and timers of the form, so these have to be built first.
 */
#include "mainwindow/MenuCommands.h"
#include "windows/PSTUnit.h"

#include "mainwindow/CalStationMainSide.h"
#include "mainwindow/FrequencyResponsePage.h"

#include "engine/analysis/AnalysisState.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/PlayState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/streaming/WaveStreaming.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/MainWindowDialogs.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/SpectrumPage.h"
#include "platform/qt/SystemServices.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/TitleEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

// The table is built at the first call and kept until the program ends, so the returned reference
// stays valid.
const std::vector<AccessCodeEntry>& AccessCodes() {
    static const std::vector<AccessCodeEntry> codes = {
        {"38406", AccessCode::PhotoSyncTest}, {"Tamer", AccessCode::AltUnits},
        {"61529", AccessCode::Debug},         {"QZRV", AccessCode::HighPass},
        {"HOLDWIRE", AccessCode::RawHeader},  {"41936", AccessCode::CalStation},
    };
    return codes;
}

// A null entry is ignored. The property remains on the entry even if its enabled state is changed
// later.
void MarkUnbuilt(QAction* entry) {
    if (entry == nullptr) return;
    entry->setProperty(kUnbuiltEntry, true);
    entry->setEnabled(false);
}

// Two cursors close in from both ends. Two blanks, "abc" and a tab give b = 2 and e = 5, so three
// characters are compared. A text of nothing but padding leaves b equal to e; the empty code
// matches no entry and the answer is None.
AccessCode MatchAccessCode(const QString& typed) {
    // Only blanks and tabs count as padding; other white space stays part of the text.
    qsizetype b = 0, e = typed.size();
    auto pad = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (b < e && pad(typed[b])) ++b;
    while (e > b && pad(typed[e - 1])) --e;
    const QString code = typed.mid(b, e - b);
    for (const AccessCodeEntry& entry : AccessCodes())
        if (code == QLatin1String(entry.code)) return entry.action;
    return AccessCode::None;
}

namespace {

// The text comes back whatever closed the window, together with the result, so the caller decides
// whether a cancel counts: userID1Click ignores the result, sbPauseMouseDown insists on 1.
std::pair<int, QString> DefaultAskText(QWidget* parent, const QString& instruction, const QString& text) {
    TTitleEditForm dlg(parent);
    dlg.SetInstruction(instruction);
    dlg.Edit1->setText(text);
    const int r = dlg.exec();
    return {r, dlg.Text()};
}

// Answers an index into `names`, or -1 when nothing is selected.
int DefaultChoosePlayDevice(QWidget* parent, const std::vector<std::string>& names,
                            const std::string& current) {
    QDialog dlg(parent);
    dlg.setObjectName("PBSoundcard");
    dlg.setWindowTitle("Select the playback soundcard");
    auto* col = new QVBoxLayout(&dlg);
    auto* box = new QComboBox(&dlg);
    box->setObjectName("cbStimulus");
    for (const std::string& n : names) box->addItem(QString::fromStdString(n));
    const auto it = std::find(names.begin(), names.end(), current);
    // A combo box selects its first item by itself once items are added. A current device missing
    // from the list therefore needs an explicit -1, or closing the window would look like choosing
    // the first device.
    box->setCurrentIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    col->addWidget(box);
    col->addWidget(buttons);
    dlg.exec();
    // Closing the selector any way keeps what it shows, as the box is the choice.
    return box->currentIndex();
}

QString ToQ(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// The connections call the steps through the members at click time, so a step replaced after
// construction takes effect. The form is the QObject parent and deletes this object.
TMenuCommands::TMenuCommands(TEasyAnalyzerForm& form) : QObject(&form), form_(form) {
    setObjectName("MenuCommands");
    AskText = [this](const QString& i, const QString& t) { return DefaultAskText(&form_, i, t); };
    AskNumber = [this](const QString& c, const QString& u, double v, double lo, double hi, double st,
                       bool w) {
        return AskRealEntry({c, u, lo, hi, v, st, w, false}, &form_);
    };
    ChoosePlayDevice = [this](const std::vector<std::string>& n, const std::string& c) {
        return DefaultChoosePlayDevice(&form_, n, c);
    };
    ListPlayDevices = [] {
        // The prefix selects the free function; without it the name would mean the member being
        // assigned here. When there is no backend, the list from the last enumeration is returned.
        if (const WaveBackend* b = GetWaveBackend()) kel::ListPlayDevices(*b);
        return Devices().PlayDeviceNames;
    };
    Tell = [](const QString& t) { ShowAppMessage(t); };
    OpenSoundsPanel = [] { return OpenSoundsControlPanel(); };
    currentPlayDevice_ = Devices().PlayDeviceName;

    const auto& m = form.Menus();
    connect(m.Playbacksoundcard1, &QAction::triggered, this, [this] { Playbacksoundcard1Click(); });
    connect(m.userID1, &QAction::triggered, this, [this] { userID1Click(); });
    connect(m.mIRshift, &QAction::triggered, this, [this] { mIRshiftClick(); });
    connect(m.FMSplit, &QAction::triggered, this, [this] { FMSplitClick(form_.Menus().FMSplit); });
    connect(m.FMlpf, &QAction::triggered, this, [this] { FMSplitClick(form_.Menus().FMlpf); });
    // Each connection passes its own action, so the handler knows which of the two items holds the
    // new state.
    for (QAction* a : {m.Invertcapturephasepolarity1, m.InvertPhasePolarity2})
        connect(a, &QAction::triggered, this, [this, a] { InvertPolarityClick(a); });
    connect(m.InvertPlayLevel1, &QAction::triggered, this,
            [](bool on) { Playback().InvertPlayLevel.store(on); });
    connect(m.mnPBMixer, &QAction::triggered, this, [this] { mnPBMixerClick(); });
    connect(m.AudioSettings1, &QAction::triggered, this, [this] { AudioSettings1Click(); });
    connect(m.DEBUG1, &QAction::triggered, this, [this] { DEBUG1Click(); });
    m.DEBUG1->setText("!DEBUG!");

    // The do-nothing entry stays visible but cannot be clicked.
    MarkUnbuilt(m.DriverFileMode1);
    // "Edit an FRD file" has no command: the entry is not offered at all.
    m.EditanFRDfile1->setVisible(false);

    // The scope's 10 Hz high-pass switch, read by the capture processing with every buffer.
    if (auto* hp = form.PageWidget(Page::Scope)->findChild<QCheckBox*>("cbUseHP10"))
        connect(hp, &QCheckBox::clicked, this, [this](bool on) {
            // Connected to clicked, so setting the box from code does not store anything. Only
            // this one field of the settings is changed, and the focus then moves from the box to
            // the window.
            Capture().UpdatePassSettings([on](PassSettings& s) { s.UseHP10 = on; });
            form_.setFocus();
        });
    // The 3-D views fill their menu as they are installed; an empty menu cannot be opened.
    if (m.N3Dplot != nullptr && m.N3Dplot->isEmpty()) m.N3Dplot->menuAction()->setEnabled(false);

    HideStuffForm = new THideStuffForm(&form);
    TestButton = new QPushButton("Test", HideStuffForm);
    TestButton->setObjectName("TestButton");
    connect(TestButton, &QPushButton::clicked, this, [this] { TestButtonClick(); });
    // The timer may be absent; the test button works without it.
    if (QTimer* t = form.Timers().TestTimer)
        connect(t, &QTimer::timeout, this, [this] { TestButtonClick(); });
    ersTEST = new TEditRealSpin(HideStuffForm);
    ersTEST->setObjectName("ersTEST");
    // The same limits as in ersTESTDotSpin; change them together.
    ersTEST->SetMinValue(0);
    ersTEST->SetMaxValue(65536);
    ersTEST->OnDotSpinUp = [this](TEditRealSpin*) { ersTESTDotSpin(true); };
    ersTEST->OnDotSpinDn = [this](TEditRealSpin*) { ersTESTDotSpin(false); };

    // A button's clicked signal carries no modifier keys and a label has no such signal, so both
    // are watched through an event filter.
    form.Strip().sbPause->installEventFilter(this);
    for (QLabel* l : form.FResp().Widget()->findChildren<QLabel*>())
        if (l->text() == "smoothing") {
            // eventFilter recognises the label by this name, as no pointer to it is kept. The
            // label itself is found by its visible text, so a changed caption would leave it
            // unwatched.
            l->setObjectName("Label4");
            l->installEventFilter(this);
        }
}

// The press is examined but not consumed: the base class answers false, so the pause button still
// does its normal work, even when the code prompt was opened first.
bool TMenuCommands::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        const auto mods = static_cast<QMouseEvent*>(e)->modifiers();
        if (watched == form_.Strip().sbPause)
            sbPauseMouseDown(mods);
        else if (watched->objectName() == "Label4")
            Label4MouseDown(mods);
    }
    return QObject::eventFilter(watched, e);
}

void TMenuCommands::ersTESTDotSpin(bool up) {
    const double v = ersTEST->RealValue() + (up ? 1.0 : -1.0);
    // Stepping up at 65536 or down at 0 leaves the value where it is.
    ersTEST->SetRealValue(std::clamp(v, 0.0, 65536.0));
}

// Finds the name of the device in use, asks for another and, if the name differs, stores the new
// device between two calls of RESETSYSTEM1Click. The name, index and list are updated together so
// that they describe the same choice.
void TMenuCommands::Playbacksoundcard1Click() {
    Chain().RestartRequested.store(false);
    const std::vector<std::string> names = ListPlayDevices ? ListPlayDevices() : std::vector<std::string>{};
    // The device in use now: the restarts choose it after this window was made.
    if (!Devices().PlayDeviceName.empty()) {
        currentPlayDevice_ = Devices().PlayDeviceName;
    } else if (const int w = Devices().WaveOutDevice.load(); w >= 0 && w < static_cast<int>(names.size())) {
        // With no stored name the device number is looked up in the fresh list. If that fails too,
        // the name remembered from before is kept.
        currentPlayDevice_ = names[static_cast<std::size_t>(w)];
    }
    const std::string before = currentPlayDevice_;
    const int chosen = ChoosePlayDevice ? ChoosePlayDevice(names, before) : -1;
    // An answer of -1, or one outside the list, counts as keeping the present device.
    const std::string after = chosen >= 0 && chosen < static_cast<int>(names.size())
                                  ? names[static_cast<std::size_t>(chosen)]
                                  : before;
    // The same device again leaves the running chain alone.
    if (after == before) return;
    form_.RESETSYSTEM1Click(); // greys the acquisition lamp
    // Past the name comparison `chosen` is known to be a valid index, since any other answer would
    // have given back the old name.
    const int index = std::max(0, chosen);
    Devices().WaveOutDevice.store(index);
    // A system mute of the new device would silence the stimulus.
    if (index < static_cast<int>(names.size())) UnmuteRenderEndpoint(index);
    Devices().PlaySelectorItems = names;
    Devices().PlaySelectorIndex = index;
    Devices().PlayDeviceName = after;
    currentPlayDevice_ = after;
    // The menu text tells the state: while it offers to mute, playback is on. Rewording that entry
    // means changing this comparison as well.
    Devices().PlayEnabled.store(form_.Menus().PlaySoundcard1->text() == "Mute the Soundcard");
    if (const auto& sync = GetDeviceUiHooks().SyncSoundcardPlay) sync(true);
    // Called again only after all device fields are stored, so that it works with the new device.
    form_.RESETSYSTEM1Click();
}

// The settings are saved at once, and an emptied field stores an empty identifier.
void TMenuCommands::userID1Click() {
    auto [result, text] = AskText("Enter the userID you would like to use", ToQ(form_.Prefs().UserIDText));
    (void)result; // whatever closed the window, the edited text is taken
    form_.Prefs().UserIDText = text.toStdString();
    form_.SaveViewSettings();
}

// The stored shift is one more than the shown milliseconds: a stored 6 is shown as 5. An answer of
// 20 is limited to 13, stored as 14, and the menu then reads "IR shift = 13".
void TMenuCommands::mIRshiftClick() {
    const int shown = std::min(Worker().LiveSnapshot.IRShift - 1, kMaxIRShiftShown);
    const double v = AskNumber("Impulse Response Shift", "msec", shown, 0, kMaxIRShiftShown, 1, true);
    // Limited again here because AskNumber can be replaced and need not keep to the range it was
    // given.
    const int ms = static_cast<int>(std::nearbyint(std::clamp(v, 0.0, double(kMaxIRShiftShown))));
    Worker().LiveSnapshot.IRShift = ms + 1;
    form_.Menus().mIRshift->setText(QString("IR shift = %1").arg(Worker().LiveSnapshot.IRShift - 1));
}

// One handler serves both factors; the sender selects the stored value and the caption. A stored
// 5.0 is shown as 1, an answer of 1.5 is stored as 7.5, and an answer of 20 is limited to 10 and
// stored as 50.
void TMenuCommands::FMSplitClick(QAction* sender) {
    double* factor = nullptr;
    QString caption;
    if (sender == form_.Menus().FMSplit) {
        factor = &Worker().LiveSnapshot.FMSplitFactor;
        caption = "Frequency Split multiplier (nom=1)";
    } else if (sender == form_.Menus().FMlpf) {
        factor = &Worker().LiveSnapshot.FMLowpassFactor;
        caption = "lowpass filter multiplier (nom=1)";
    } else {
        Tell("got here by error!");
        return;
    }
    const double v = AskNumber(caption, "*", *factor / kFMFactorScale, 0.1, 10.0, 0.005, false);
    *factor = std::clamp(v, 0.1, 10.0) * kFMFactorScale;
}

void TMenuCommands::InvertPolarityClick(QAction* sender) {
    // Both items show the one switch.
    const bool on = sender->isChecked();
    // The clicked item has already changed when its signal arrives, so its state was read first
    // and is now given to both items.
    SetMenuCheckedSilently(form_.Menus().Invertcapturephasepolarity1, on);
    SetMenuCheckedSilently(form_.Menus().InvertPhasePolarity2, on);
    Capture().InvertCapture.store(form_.Menus().Invertcapturephasepolarity1->isChecked());
}

// The system's volume control has no device "Properties" with an "Advanced" tab to point the user
// to: of the guidance only what holds here is told (and nothing more when it did not open).
void TMenuCommands::mnPBMixerClick() {
    // The hint appears only if the panel opened, but the reset below runs in either case, as
    // settings may have been changed.
    if (OpenSoundsPanel()) Tell("(Close this window when finished changing settings)");
    form_.RESETSYSTEM1Click();
}

void TMenuCommands::AudioSettings1Click() {
    // The same panel as in mnPBMixerClick, without the hint and without a reset.
    OpenSoundsPanel();
}

void TMenuCommands::DEBUG1Click() {
    // Reached from the menu entry and from an access code. Both flip the same setting, so one can
    // undo the other.
    const bool on = !Capture().CurrentPassSettings().DebugMode;
    Capture().UpdatePassSettings([on](PassSettings& s) { s.DebugMode = on; });
    Tell(on ? "Infrared Debugging Mode!\nOnly IR pickup will be shown in plots"
            : "IR Debug mode is off again...");
}

void TMenuCommands::sbPauseMouseDown(Qt::KeyboardModifiers mods) {
    // Both keys are required; further keys held with them make no difference.
    if (!(mods & Qt::ShiftModifier) || !(mods & Qt::AltModifier)) return;
    auto [result, text] = AskText("Enter the Production Calibration password:", QString());
    if (result != 1) return;
    // An unknown code becomes None, which RunAccessCode passes over without a message.
    RunAccessCode(MatchAccessCode(text));
}

// The debug, high-pass and header codes are toggles: entering one a second time restores the
// former state. The remaining codes open windows.
void TMenuCommands::RunAccessCode(AccessCode code) {
    switch (code) {
    case AccessCode::None:
        return;
    case AccessCode::AltUnits:
        if (TMainWindowDialogs* d = form_.Parts().Dialogs) d->ShowVoltScaleForm();
        return;
    case AccessCode::Debug:
        DEBUG1Click();
        return;
    case AccessCode::HighPass: {
        // The flag has the inverted sense: true means the filter is off.
        const bool off = !Capture().HighPassDisabled.load();
        Capture().HighPassDisabled.store(off);
        Tell(off ? "HPF is now disabled!" : "HPF is back again");
        return;
    }
    case AccessCode::RawHeader: {
        // Flips the member and keeps the new value for the message.
        const bool raw = RawHeaderMode = !RawHeaderMode;
        Tell(raw ? "Saving Line 1 of KVM!" : "Line1 back to normal stuff");
        return;
    }
    case AccessCode::PhotoSyncTest:
        // When this window is absent, control falls into the next case. The code test there fails,
        // so only the message is shown and the photo-sync setting is left alone.
        if (TPSTform* pst = form_.Parts().PhotoSyncTest) {
            pst->show();
            pst->raise();
            return;
        }
        [[fallthrough]];
    case AccessCode::CalStation:
        if (code == AccessCode::CalStation) {
            // Switched off before the station window is opened, and it stays off when that window
            // cannot be opened.
            Playback().PhotosyncEnabled.store(false);
            if (OpenCalStationWindow(form_)) return;
        }
        // Without its window the factory entry leaves the main window where it is rather than parking
        // it with nothing to show.
        Tell("This factory window is not available in this version.");
        return;
    }
}

void TMenuCommands::Label4MouseDown(Qt::KeyboardModifiers mods) {
    if (!(mods & Qt::ShiftModifier) || !(mods & Qt::AltModifier)) return;
    // While photo-sync is inactive the click clears the debug switch without a message, so it
    // cannot remain set from an earlier session of photo-sync. While it is active the click
    // toggles the switch and reports the new state.
    if (!Capture().PhotosyncActive.load()) {
        Analysis().PSDeconvDebug.store(false);
        return;
    }
    const bool on = !Analysis().PSDeconvDebug.load();
    Analysis().PSDeconvDebug.store(on);
    Tell(on ? "PS deconv debug mode" : "back to normal mode");
}

TMenuCommands* InstallMenuCommands(TEasyAnalyzerForm& form) {
    return new TMenuCommands(form);
}

} // namespace kel
