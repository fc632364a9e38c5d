#include "mainwindow/PageTable.h"

#include "dsp/Rounding.h"

namespace kel {

const char* PageCaption(Page p) {
    switch (p) {
    case Page::FResp:
        return "Frequency Response";
    case Page::SPL:
        return "SPL/Spectrum";
    case Page::Scope:
        return "Oscilloscope";
    case Page::Disto:
        return "H.Distortion";
    case Page::RT60:
        return "Reverb/ETC";
    case Page::BD:
        return "Bass Decay";
    }
    return "";
}

int PageMeasMode(Page p) {
    switch (p) {
    case Page::FResp:
        return 2;
    case Page::SPL:
        return 0;
    case Page::Scope:
        return 1;
    case Page::Disto:
        return 3;
    case Page::RT60:
        return 4;
    case Page::BD:
        return 5;
    }
    return 0;
}

Page PageOfMeasMode(int measMode) {
    switch (measMode) {
    case 1:
        return Page::Scope;
    case 2:
        return Page::FResp;
    case 3:
        return Page::Disto;
    case 4:
        return Page::RT60;
    case 5:
        return Page::BD;
    default:
        return Page::SPL;
    }
}

ChartId ActiveChartOfMode(int measMode) {
    switch (measMode) {
    case 1:
        return ChartId::Scope;
    case 2:
        return ChartId::FResp;
    case 3:
        return ChartId::Dist;
    case 4:
        return ChartId::RT60;
    case 5:
        return ChartId::BassMode;
    default:
        return ChartId::Spectrum;
    }
}

PageCaptureSettings PageCaptureSettingsFor(Page p, const PageChangeInputs& in) {
    const int k = in.rateFactor;
    const bool sender = in.sender != PageChangeSender::None;
    const bool curves1 = in.sender == PageChangeSender::Curves1;
    PageCaptureSettings s;
    s.measMode = PageMeasMode(p);
    s.skipCaptures = 3;
    s.sampleRateFFromRate = p != Page::BD;
    auto modeChanged = [&] { s.viewsDirty = in.previousMeasMode != s.measMode; };
    switch (p) {
    case Page::SPL:
        s.freeRunCapture = true;
        s.syncCapture = false;
        s.captureLength = in.blockLength;
        modeChanged();
        s.smoothingReapplied = sender;
        s.axisRebuildRequest = !curves1;
        break;
    case Page::Scope:
        // 1.2 times the displayed span (the axis counts milliseconds) plus 96 samples.
        s.captureLength = static_cast<int>(RoundToInt(0.0012 * in.scopeAxisMaxMs * in.sampleRate + 96));
        s.syncCapture = false;
        break;
    case Page::FResp:
        s.levelStepPosition = 23168 * k;
        s.captureLength = in.blockLength;
        s.freeRunCapture = false;
        s.syncCapture = in.frStimulus == 1;
        modeChanged();
        s.smoothingReapplied = sender;
        s.axisRebuildRequest = !curves1;
        s.samples100ms = 4800 * k;
        break;
    case Page::Disto:
        s.levelStepPosition = 242944 * k;
        s.captureLength = 262144 * k * (in.ultraLongSweep ? 2 : 1);
        s.freeRunCapture = false;
        s.syncCapture = true;
        modeChanged();
        s.smoothingReapplied = sender;
        s.axisRebuildRequest = !curves1;
        s.skipCaptures = 1;
        s.samples100ms = 9600 * k;
        s.rebuildMainSineTable = in.mainSineTableLength != 262144 * k / 4 + 1;
        s.rebuildLongInverse = in.longInverseLength != 262144 * k;
        break;
    case Page::RT60:
        s.captureLength = 262144 * k;
        s.levelStepPosition = 242944 * k;
        s.freeRunCapture = false;
        s.syncCapture = true;
        s.skipCaptures = 1;
        s.samples100ms = 9600 * k;
        break;
    case Page::BD:
        s.captureLength = 131072 * k;
        s.levelStepPosition = 128672 * k;
        s.freeRunCapture = false;
        s.syncCapture = true;
        modeChanged();
        s.axisRebuildRequest = !curves1;
        s.skipCaptures = 1;
        s.samples100ms = 1200 * k;
        s.rebuildHalfSineTable = in.halfSineTableLength != 131072 * k / 4 + 1;
        s.rebuildShortInverse = in.shortInverseLength != 131072 * k;
        break;
    }
    return s;
}

PageMenus PageMenusFor(Page p, const PageMenuInputs& in) {
    const bool fr = p == Page::FResp;
    PageMenus m{};
    m.SaveAverage1 = fr;
    m.LoadToAvgCurve1 = fr;
    m.PhaseRestore1 = fr;
    m.SaveIR1 = fr && !in.windowModeAll;
    m.SaveIRasWAVfile1 = m.SaveIR1;
    m.cbAutWE = !in.windowModeAll;
    m.AddedBassCurves1 = false;
    m.AddedETC1 = p == Page::RT60 && in.etcSelected;
    m.Scopethicktrace1 = p == Page::Scope;
    m.whitescope = p == Page::Scope;
    m.mIRshift = fr;
    m.Curves1 = m.space2 = m.Math1 = m.N3Dplot = m.FilesintoAverage1 = fr;
    m.Save2 = fr || p == Page::RT60;
    m.Generator1 = (p == Page::SPL || p == Page::Scope) && !in.toneSetActive;
    m.WhiteBackgroundforFR1 = p != Page::Scope;
    m.ShowCurveangles1 = fr;
    m.DriverFileMode1 = false;
    m.BigSPL = p == Page::SPL;
    m.mnCompression = fr;
    m.mSpkrPower = (fr && in.frStimulus != 0) || p == Page::Disto;
    // On Reverb/ETC the STI choice follows the view's own RT60/ETC switch.
    m.rgSTI = p == Page::RT60;
    return m;
}

const char* Save2Caption(Page p) {
    if (p == Page::FResp) return "Save FRD Curve";
    if (p == Page::RT60) return "Save ETC Curve";
    return "";
}

SourcePrompt SourcePromptFor(Page p, bool paused, int frStimulus, bool ultraLongSweep) {
    if (paused) return {"Paused: use |>Run or [SPACEBAR] to resume", 0xD2FFE2};
    // The product word and the track kind are joined as two pieces, with a blank on each side.
    switch (p) {
    case Page::SPL:
    case Page::Scope:
        return {"Monitor ANY sounds", 0xFFFFFF};
    case Page::FResp:
        return {frStimulus == 0 ? "Use ONLY Kelvora  pseudo-noise tracks"
                                : "Use ONLY Kelvora  short sweep tracks",
                0xFFFFFF};
    case Page::Disto:
        return {ultraLongSweep ? "Use ONLY Kelvora  ULTRA long sweep tracks"
                               : "Use ONLY Kelvora  long sweep tracks",
                0xFFFFFF};
    case Page::RT60:
        return {"Use ONLY Kelvora  LONG sweep tracks", 0xFFFFFF};
    case Page::BD:
        return {"Use ONLY Kelvora  bass sweep tracks", 0xFFFFFF};
    }
    return {"", 0xFFFFFF};
}

} // namespace kel
