/*
 * Creates the generator, tone-set and recorder windows and wires them to the main window's menus,
 * spectrum page and tabs. The shared state is the ToneSetActive flag: while it is set the
 * generator cannot be opened from its menu, and the "Spectral Contam" box is made to agree with
 * it. The tone-set mode ends by unchecking that box, by the tone window's RestoreSpectrumControls
 * or by leaving the spectrum page, and each way clears the flag and brings the hidden controls
 * back.
 */
#include "mainwindow/StimulusWindowsHost.h"

#include "engine/EngineHost.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceUi.h"
#include "engine/stimuli/StimulusState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/SpectrumPage.h"
#include "widgets/AppMessage.h"
#include "windows/GeneratorUnit.h"
#include "windows/PlaySlider.h"
#include "windows/PlayToWav.h"
#include "windows/TonesetSelect.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>

namespace kel {

namespace {

void ShowInFront(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

// A further call would make three more windows and connect the menus a second time. The lambdas
// keep references to form and its spectrum page, so both must outlive the windows that serve as
// the connections' contexts.
void InstallStimulusWindows(TEasyAnalyzerForm& form, TPlayLevelForm* playLevel) {
    MainMenus& m = form.Menus();
    SpectrumPage& spl = form.Spl();
    auto* generator = new TGeneratorForm(form, playLevel);
    auto* tones = new TfrmTonesSel(form, playLevel);
    auto* recorder = new TfrmMakeWAVs(form);
    for (QWidget* w : std::initializer_list<QWidget*>{generator, tones, recorder}) form.AddWindow(w);

    // "Generator": not while a tone set plays.
    QObject::connect(m.Generator1, &QAction::triggered, generator, [generator] {
        if (!Stimulus().toneSets.ToneSetActive.load()) ShowInFront(generator);
    });
    for (QAction* a : {m.savplaywav, m.mnStimToWAV})
        QObject::connect(a, &QAction::triggered, recorder, [recorder] { ShowInFront(recorder); });
    // The Configuration entry follows the microphone like the other play entries.
    m.mnStimToWAV->setEnabled(Devices().ui.micMenusEnabled);

    // The spectrum controls the tone-set mode takes away, and gives back.
    auto spectrumControls = [&spl](bool shown) {
        spl.rgFFTRTA->setVisible(shown);
        spl.cbSmoothSA->setVisible(shown);
        if (spl.Label10 != nullptr) spl.Label10->setVisible(shown);
    };
    // The way out of the tone-set mode when the box itself was not clicked. It is handed to the
    // tone window and also used by the page change below.
    auto restore = [&form, &spl, spectrumControls] {
        form.Menus().Generator1->setVisible(true);
        SetCheckBoxSilently(spl.cbExcludeTones, false);
        Stimulus().toneSets.ToneSetActive.store(false);
        spl.TonesNoise->setVisible(true);
        spectrumControls(true);
    };
    tones->RestoreSpectrumControls = restore;

    // cbExcludeTonesClick ("Spectral Contam").
    QObject::connect(spl.cbExcludeTones, &QCheckBox::clicked, tones,
                     [&form, &spl, generator, tones, playLevel, spectrumControls](bool checked) {
                         // Tied to clicked, which Qt sends for a user's click but not for a state
                         // set in code, so the corrections of the box made here and in restore do
                         // not run this handler again.
                         if (checked) {
                             spl.TonesNoise->setVisible(false);
                             // The play switch is read before SwitchTonesOff runs, so the tone
                             // window's box takes the state from before that call.
                             if (playLevel != nullptr)
                                 SetCheckBoxSilently(tones->cbEnable, playLevel->cbEnable->isChecked());
                             generator->SwitchTonesOff();
                             spectrumControls(false);
                             form.Menus().Generator1->setVisible(false);
                             generator->hide();
                             ShowInFront(tones); // loads the chosen set
                         } else {
                             Stimulus().toneSets.ToneSetActive.store(false);
                             // With the smoothing list on its first item TonesNoise stays hidden.
                             spl.TonesNoise->setVisible(spl.cbSmoothSA->currentIndex() != 0);
                             spectrumControls(true);
                             form.Menus().Generator1->setVisible(true);
                             tones->hide();
                         }
                         // The flag is read afresh because showing the tone window may have
                         // changed it. If no set is active the box is unchecked again; after an
                         // uncheck the flag has just been cleared, so this ends there too.
                         if (Stimulus().toneSets.ToneSetActive.load())
                             tones->LoadChosenSet();
                         else
                             SetCheckBoxSilently(spl.cbExcludeTones, false);
                     });

    // The generator's entry follows the page (the page's menu rule decides); a hidden entry hides its
    // window. Leaving the spectrum page ends the tone-set mode.
    QObject::connect(
        form.PageControl(), &QTabWidget::currentChanged, generator,
        [&form, generator, tones, restore] {
            // The connection is queued so that this runs after the direct handlers of the page
            // change, when the menu entry already has its visibility for the new page.
            if (!form.Menus().Generator1->isVisible()) generator->hide();
            if (form.CurrentPage() != Page::SPL && tones->isVisible()) {
                tones->hide();
                restore();
            }
        },
        Qt::QueuedConnection);

    // A device change while recording cancels the recording.
    if (GetEngineHost() != static_cast<EngineHost*>(&form)) return;
    // The present hooks are fetched, one is replaced and the set is put back, so the others stay
    // installed. The guard is needed because the hooks can outlive the recorder window.
    DeviceUiHooks hooks = GetDeviceUiHooks();
    QPointer<TfrmMakeWAVs> guard(recorder);
    hooks.CancelStimulusRecorder = [guard] {
        if (guard) guard->btnCancelClick(false);
    };
    SetDeviceUiHooks(std::move(hooks));
}

} // namespace kel
