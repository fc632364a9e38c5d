#pragma once
// The windows the main window opens from its menus and buttons for the microphone's calibration,
// the trim, the microphone slots, the about box, the smoothing of added curves and the alternative
// vertical units, with their menu entries. Owned by the main window (a child object).
//
// Window thread only.

#include <QObject>

class QAction;

namespace kel {

class TAboutBox;
class TAdjForm;
class TEasyAnalyzerForm;
class TGetMicParsform;
class TMicSelForm;
class TSmoothingForm;
class TTitleEditForm;
class TVoltScaleForm;

class TMainWindowDialogs : public QObject {
    Q_OBJECT
public:
    explicit TMainWindowDialogs(TEasyAnalyzerForm& form);

    TGetMicParsform* GetMicParsform = nullptr;
    TAdjForm* AdjForm = nullptr;
    TMicSelForm* MicSelForm = nullptr;
    TAboutBox* AboutBox = nullptr;
    TSmoothingForm* SmoothingForm = nullptr;
    TTitleEditForm* TitleEditForm = nullptr;
    TVoltScaleForm* VoltScaleForm = nullptr; // created when first asked for
    QAction* Cal1 = nullptr;                 // the microphone calibration command
    QAction* Smoothall1 = nullptr;           // "Smooth all"

    // The alternative-units window (one of the production codes opens it).
    void ShowVoltScaleForm();
    // The units changed: the main window's choices and titles follow and the views are drawn again.
    void UnitsChanged();

private:
    TEasyAnalyzerForm& form_;
};

// Creates the windows, adds and connects their entries; the main window's creation calls it once.
TMainWindowDialogs* InstallMainWindowDialogs(TEasyAnalyzerForm& form);

} // namespace kel
