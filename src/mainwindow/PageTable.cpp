/*
 * Looks up what choosing a page means: caption, measurement mode, capture settings, menus and
 * source prompt come from the page's PageInfo. A Page is an index into one array through InfoOf, a
 * MeasMode is searched for through InfoOfMeasMode. The functions for settings and menus first fill
 * in shared defaults and then let the page's own callback change them.
 */
#include "mainwindow/PageTable.h"

#include <array>

namespace kel {

// The pages' own descriptions, each in its page's file.
extern const PageInfo kFrequencyResponsePageInfo;
extern const PageInfo kSpectrumPageInfo;
extern const PageInfo kScopePageInfo;
extern const PageInfo kDistortionPageInfo;
extern const PageInfo kReverbPageInfo;
extern const PageInfo kBassDecayPageInfo;

namespace {

// The pages in tab order (the order of Page).
const std::array<const PageInfo*, kPageCount>& AllPages() {
    // The position is the key: Page::Scope is 2 and must find kScopePageInfo at index 2, since
    // InfoOf indexes without a range check.
    static const std::array<const PageInfo*, kPageCount> pages{
        &kFrequencyResponsePageInfo, &kSpectrumPageInfo, &kScopePageInfo,
        &kDistortionPageInfo,        &kReverbPageInfo,   &kBassDecayPageInfo};
    return pages;
}

} // namespace

const PageInfo& InfoOf(Page p) {
    return *AllPages()[static_cast<std::size_t>(p)];
}

const PageInfo* InfoOfMeasMode(int measMode) {
    for (const PageInfo* info : AllPages())
        if (info->MeasMode == measMode) return info;
    return nullptr;
}

const char* PageCaption(Page p) {
    return InfoOf(p).Caption;
}

int PageMeasMode(Page p) {
    return InfoOf(p).MeasMode;
}

Page PageOfMeasMode(int measMode) {
    const PageInfo* info = InfoOfMeasMode(measMode);
    return info != nullptr ? info->Kind : Page::SPL;
}

void MarkModeChange(PageCaptureSettings& s, const PageChangeInputs& in) {
    // s.measMode must hold the new mode by now; PageCaptureSettingsFor sets it before it calls
    // Capture.
    s.viewsDirty = in.previousMeasMode != s.measMode;
}

PageCaptureSettings PageCaptureSettingsFor(Page p, const PageChangeInputs& in) {
    PageCaptureSettings s;
    s.measMode = PageMeasMode(p);
    s.skipCaptures = 3;
    s.sampleRateFFromRate = true;
    InfoOf(p).Capture(s, in);
    return s;
}

PageMenus PageMenusFor(Page p, const PageMenuInputs& in) {
    PageMenus m{};
    m.cbAutWE = !in.windowModeAll;
    m.WhiteBackgroundforFR1 = true;
    InfoOf(p).Menus(m, in);
    return m;
}

const char* Save2Caption(Page p) {
    return InfoOf(p).Save2Caption;
}

SourcePrompt SourcePromptFor(Page p, bool paused, int frStimulus, bool ultraLongSweep) {
    if (paused) return {"Paused: use |>Run or [SPACEBAR] to resume", 0xD2FFE2};
    return InfoOf(p).Prompt(frStimulus, ultraLongSweep);
}

} // namespace kel
