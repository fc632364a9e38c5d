#include "mainwindow/MainWindowDialogs.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/SpectrumPage.h"

#include "engine/devices/DeviceUi.h"
#include "engine/devices/RecordGain.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/SmoothForm.h"
#include "mainwindow/VoltScale.h"
#include "widgets/KChartView.h"
#include "widgets/TitleEdit.h"
#include "windows/MicPars.h"
#include "windows/MicSel.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>

namespace kel {

TMainWindowDialogs::TMainWindowDialogs(TEasyAnalyzerForm& form) : QObject(&form), form_(form) {
    setObjectName("MainWindowDialogs");
    // The windows of the calibration subject are handed to the window as a feature's windows.
    GetMicParsform = new TGetMicParsform;
    AdjForm = new TAdjForm;
    MicSelForm = new TMicSelForm;
    for (QWidget* w : std::initializer_list<QWidget*>{GetMicParsform, AdjForm, MicSelForm}) form.AddWindow(w);
    AboutBox = new TAboutBox(&form);
    SmoothingForm = new TSmoothingForm(&form);
    TitleEditForm = new TTitleEditForm(&form);

    Cal1 = new QAction("    >Mic Calibration File", &form);
    Cal1->setObjectName("Cal1");
    form.Menus().Config1->insertAction(form.Menus().Adjust, Cal1);
    Smoothall1 = form.Menus().Curves1->addAction("Smooth all");
    Smoothall1->setObjectName("Smoothall1");
    // Smoothing applies to added curves only; the entry shows once the overlay count says there are some.
    Smoothall1->setVisible(false);

    connect(Cal1, &QAction::triggered, this, [this] { Cal1Click(*GetMicParsform); });
    connect(form.Menus().Adjust, &QAction::triggered, this, [this] {
        AdjForm->show();
        AdjForm->raise();
    });
    connect(form.Menus().Microphoneselector1, &QAction::triggered, this, [this] {
        MicSelForm->show();
        MicSelForm->raise();
    });
    connect(form.Menus().About1, &QAction::triggered, this, [this] { AboutBox->exec(); });
    connect(Smoothall1, &QAction::triggered, this, [this] {
        SmoothingForm->ShowFraction(0.0);
        SmoothingForm->exec();
    });
    // The production codes behind Shift+Alt on the pause button (among them "Tamer" for the
    // alternative-units window) are handled with the other hidden entries in TMenuCommands.
}

void TMainWindowDialogs::ShowVoltScaleForm() {
    if (!VoltScaleForm) {
        VoltScaleForm = new TVoltScaleForm(&form_);
        VoltScaleForm->UnitsChanged = [this] {
            form_.Prefs().VertUnitsText = VoltScaleForm->VertUnitsText;
            UnitsChanged();
        };
        DeviceUiHooks hooks = GetDeviceUiHooks();
        hooks.VoltScaleRefChanged = [this] { VoltScaleForm->UnitChoice(); };
        SetDeviceUiHooks(hooks);
    }
    VoltScaleForm->show();
    VoltScaleForm->raise();
}

void TMainWindowDialogs::UnitsChanged() {
    form_.Spl().rgFFTRTAClick();
    // The level title of the frequency response as the stimulus choice gives it.
    const bool noise = form_.FResp().rbPN != nullptr && form_.FResp().rbPN->isChecked();
    form_.FResp().chFResp->LeftAxis().SetTitle(Devices().UseVoltScale.load()
                                                   ? QString::fromStdString(form_.Prefs().VertUnitsText)
                                               : noise ? QStringLiteral("[dB]")
                                                       : QStringLiteral("[dBSPL]"));
    if (TLiveViewHost* views = CurrentLiveViews()) views->RedrawDirect();
}

TMainWindowDialogs* InstallMainWindowDialogs(TEasyAnalyzerForm& form) {
    return new TMainWindowDialogs(form);
}

} // namespace kel
