#pragma once
// The six pages of the main window and what choosing one means for the measurement: the mode, the
// capture settings the capture processing reads, and which menu entries the page shows. Each page says
// these itself in its own file (its PageInfo); the functions here look them up, so the tables can be
// checked without a window.

#include <memory>
#include <optional>

namespace kel {

// Pages in tab order (a new page adds its kind here and its PageInfo to the list in PageTable.cpp).
enum class Page { FResp = 0, SPL = 1, Scope = 2, Disto = 3, RT60 = 4, BD = 5 };
inline constexpr int kPageCount = 6;

const char* PageCaption(Page p);
// The page's MeasMode: SPL/Spectrum 0, Oscilloscope 1, Frequency Response 2, H.Distortion 3,
// Reverb/ETC 4, Bass Decay 5 (so not the tab index).
int PageMeasMode(Page p);
Page PageOfMeasMode(int measMode); // any other mode: SPL

// Who asked for the page change: the tab itself or another window (a sender), the paint-time
// re-apply of the layout ("Curves1"), or code without a sender.
enum class PageChangeSender { None, Control, Curves1 };

struct PageChangeInputs {
    int rateFactor = 1;
    int sampleRate = 48000;
    int blockLength = 32768;
    double scopeAxisMaxMs = 50;  // bottom-axis maximum of the scope chart
    bool ultraLongSweep = false; // "Ultra-Long Sweep"
    int frStimulus = 1;          // 0 pseudo noise, 1 sweep
    int previousMeasMode = 0;
    PageChangeSender sender = PageChangeSender::Control;
    int mainSineTableLength = 0; // current lengths of the FFT sine tables and inverse sweeps
    int halfSineTableLength = 0;
    int longInverseLength = 0;
    int shortInverseLength = 0;
};

// The capture settings a page change writes; an empty optional leaves the value as it was.
struct PageCaptureSettings {
    int measMode = 0;
    int captureLength = 0;
    bool syncCapture = false;
    std::optional<bool> freeRunCapture;
    std::optional<int> levelStepPosition;
    std::optional<int> samples100ms;
    int skipCaptures = 3;
    std::optional<bool> viewsDirty;
    bool axisRebuildRequest = false;
    bool smoothingReapplied = false; // the page's smoothing box handler runs (only with a sender)
    bool rebuildMainSineTable = false, rebuildLongInverse = false;
    bool rebuildHalfSineTable = false, rebuildShortInverse = false;
    bool sampleRateFFromRate = true; // SampleRateF := SampleRate (every page but Bass Decay)
};
// Marks the views dirty when the page change changes the measurement mode.
void MarkModeChange(PageCaptureSettings& s, const PageChangeInputs& in);
PageCaptureSettings PageCaptureSettingsFor(Page p, const PageChangeInputs& in);

// Menu entries and controls whose visibility follows the page.
struct PageMenuInputs {
    bool windowModeAll = false; // "all" of the impulse-response window
    bool etcSelected = false;   // rgEtcRT60 on "ETC"
    bool toneSetActive = false;
    int frStimulus = 1;
};
struct PageMenus {
    bool SaveAverage1, LoadToAvgCurve1, PhaseRestore1, SaveIR1, SaveIRasWAVfile1, cbAutWE;
    bool AddedBassCurves1, AddedETC1, Scopethicktrace1, whitescope, mIRshift;
    bool Curves1, space2, Math1, N3Dplot, FilesintoAverage1, Save2;
    bool Generator1, WhiteBackgroundforFR1, ShowCurveangles1, DriverFileMode1, BigSPL;
    bool mnCompression, mSpkrPower, rgSTI;
};
PageMenus PageMenusFor(Page p, const PageMenuInputs& in);
// The caption of Save2 on the page ("Save FRD Curve" / "Save ETC Curve"); empty: unchanged.
const char* Save2Caption(Page p);

// The source prompt: the text and whether it is the paused hint.
struct SourcePrompt {
    const char* text;
    unsigned background; // blue-green-red
};
SourcePrompt SourcePromptFor(Page p, bool paused, int frStimulus, bool ultraLongSweep);

class KChartView;
class LivePage;
struct PageHost;
class TLiveViews;
struct TLiveViewTargets;
struct TLivePassResults;

// What a page says about itself, defined in the page's own file. Every page shows the impulse-window
// switch (cbAutWE) unless the whole response is chosen and the white-background entry; Menus turns on
// the page's own entries (and may turn those two off).
struct PageInfo {
    Page Kind;
    const char* Caption;
    int MeasMode;
    // The page's main chart among the live views' targets: the one the keys, the markers and the
    // repaint gate of an update work on while the page is shown.
    KChartView* TLiveViewTargets::*MainChart;
    const char* Save2Caption; // the caption of Save2 on the page; empty: unchanged
    void (*Menus)(PageMenus& m, const PageMenuInputs& in);
    // The page's capture settings (measMode, skipCaptures 3 and sampleRateFFromRate are set before).
    void (*Capture)(PageCaptureSettings& s, const PageChangeInputs& in);
    SourcePrompt (*Prompt)(int frStimulus, bool ultraLongSweep); // while not paused
    // Draws a pass's result on the page's charts (the live views' targets).
    void (*Draw)(TLiveViews& v, const TLivePassResults& R);
    std::unique_ptr<LivePage> (*Make)(const PageHost& host);
};
const PageInfo& InfoOf(Page p);
// The page of a MeasMode; null for any other value.
const PageInfo* InfoOfMeasMode(int measMode);

} // namespace kel
