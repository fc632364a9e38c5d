/*
 * Checks the rules that tie each page to its caption, measurement mode, main chart, capture
 * settings, menu entries and source prompt. A page or mode number looks up the table, while the
 * settings and menus are worked out from a page plus a plain struct of inputs, so no window is
 * built. Settings that a page leaves alone come back as empty optionals, which the tests tell
 * apart from false or zero. Several tests change one input struct step by step, so their later
 * checks rest on the assignments above them and cannot be reordered freely.
 */
#include "mainwindow/PageTable.h"
#include "mainwindow/LiveViews.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

TEST(PageTable, CaptionsModesAndChartsInTabOrder) {
    const char* captions[] = {"Frequency Response", "SPL/Spectrum", "Oscilloscope",
                              "H.Distortion",       "Reverb/ETC",   "Bass Decay"};
    // Mode numbers do not follow the tab order: the first tab is mode 2 and the second mode 0. The
    // loop checks both directions, so a page and its mode must stay a one-to-one pair.
    const int modes[] = {2, 0, 1, 3, 4, 5};
    for (int i = 0; i < kPageCount; ++i) {
        const Page p = static_cast<Page>(i);
        EXPECT_STREQ(PageCaption(p), captions[i]);
        EXPECT_EQ(PageMeasMode(p), modes[i]);
        EXPECT_EQ(PageOfMeasMode(modes[i]), p);
    }
    // Each mode's main chart; any other mode has no page (the views then take the spectrum's).
    EXPECT_EQ(InfoOfMeasMode(0)->MainChart, &TLiveViewTargets::chSpectrum);
    EXPECT_EQ(InfoOfMeasMode(1)->MainChart, &TLiveViewTargets::chScope);
    EXPECT_EQ(InfoOfMeasMode(2)->MainChart, &TLiveViewTargets::chFResp);
    EXPECT_EQ(InfoOfMeasMode(3)->MainChart, &TLiveViewTargets::chDist);
    EXPECT_EQ(InfoOfMeasMode(4)->MainChart, &TLiveViewTargets::chRT60);
    EXPECT_EQ(InfoOfMeasMode(5)->MainChart, &TLiveViewTargets::chBassMode);
    // Modes outside 0 .. 5 give a null pointer, so a caller has to test the result before using
    // it.
    EXPECT_EQ(InfoOfMeasMode(9), nullptr);
    EXPECT_EQ(InfoOfMeasMode(-1), nullptr);
}

// The expected settings of one page. The integer fields freeRun, samples100ms and levelStep use -1
// where the page must leave the optional empty.
struct CaptureRow {
    Page page;
    int captureLength;
    bool sync;
    int freeRun; // -1 untouched
    // Not always 100 ms: at 48 kHz the 4800 samples are 100 ms, the 9600 of the distortion and
    // reverberation pages 200 ms, and the 1200 of the bass page 25 ms.
    int samples100ms;
    // Where it is set, this is the capture length less twice samples100ms, for example 32768 - 2 *
    // 4800 = 23168.
    int levelStep;
    int skip;
};

TEST(PageTable, CaptureSettingsAtBothRates) {
    // The sample rate and block length grow with the factor, so a length that forgets to scale
    // passes at 1 and fails at 2.
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        PageChangeInputs in;
        in.rateFactor = k;
        in.sampleRate = 48000 * k;
        in.blockLength = 32768 * k;
        in.scopeAxisMaxMs = 50;
        // The capture covers 1.2 times the axis plus 96 samples: 2880 + 96 = 2976 at 48 kHz and
        // 5760 + 96 = 5856 at 96 kHz. The 96 does not scale with the rate.
        const int scope = static_cast<int>(0.0012 * 50 * 48000 * k + 96);
        const CaptureRow rows[] = {
            {Page::FResp, 32768 * k, true, 0, 4800 * k, 23168 * k, 3},
            {Page::SPL, 32768 * k, false, 1, -1, -1, 3},
            {Page::Scope, scope, false, -1, -1, -1, 3},
            {Page::Disto, 262144 * k, true, 0, 9600 * k, 242944 * k, 1},
            {Page::RT60, 262144 * k, true, 0, 9600 * k, 242944 * k, 1},
            {Page::BD, 131072 * k, true, 0, 1200 * k, 128672 * k, 1},
        };
        for (const CaptureRow& r : rows) {
            SCOPED_TRACE(PageCaption(r.page));
            const PageCaptureSettings s = PageCaptureSettingsFor(r.page, in);
            EXPECT_EQ(s.measMode, PageMeasMode(r.page));
            EXPECT_EQ(s.captureLength, r.captureLength);
            EXPECT_EQ(s.syncCapture, r.sync);
            // Folds the optional bool into the row's -1, 0 or 1, so an empty value cannot pass for
            // false.
            EXPECT_EQ(s.freeRunCapture.has_value() ? int(*s.freeRunCapture) : -1, r.freeRun);
            EXPECT_EQ(s.samples100ms.value_or(-1), r.samples100ms);
            EXPECT_EQ(s.levelStepPosition.value_or(-1), r.levelStep);
            EXPECT_EQ(s.skipCaptures, r.skip);
            // Only the bass decay page does not take this rate from the sample rate.
            EXPECT_EQ(s.sampleRateFFromRate, r.page != Page::BD);
        }
    }
}

TEST(PageTable, CaptureLengthEdgeCases) {
    PageChangeInputs in;
    in.scopeAxisMaxMs = 50;
    // The rate inputs are left at their defaults here, and the result equals the 48 kHz length.
    EXPECT_EQ(PageCaptureSettingsFor(Page::Scope, in).captureLength, 2976);
    in.rateFactor = 2;
    in.sampleRate = 96000;
    in.ultraLongSweep = true;
    // 262144 is doubled once for the rate and once more for the ultra long sweep. The
    // reverberation page shares the base length but takes only the rate's doubling.
    EXPECT_EQ(PageCaptureSettingsFor(Page::Disto, in).captureLength, 1048576);
    EXPECT_EQ(PageCaptureSettingsFor(Page::RT60, in).captureLength, 524288); // not doubled
    // Pseudo noise on the frequency-response page captures free of the sweep start.
    in.frStimulus = 0;
    EXPECT_FALSE(PageCaptureSettingsFor(Page::FResp, in).syncCapture);
}

TEST(PageTable, ViewsDirtyAxisRebuildAndTableRebuilds) {
    PageChangeInputs in;
    // Of the three pages tried, only the SPL page decides about the views: they are dirty when
    // coming from another mode, here 2, and not when its own mode 0 was already active.
    in.previousMeasMode = 2;
    EXPECT_FALSE(PageCaptureSettingsFor(Page::RT60, in).viewsDirty.has_value());
    EXPECT_FALSE(PageCaptureSettingsFor(Page::Scope, in).viewsDirty.has_value());
    EXPECT_EQ(PageCaptureSettingsFor(Page::SPL, in).viewsDirty, true);
    in.previousMeasMode = 0;
    EXPECT_EQ(PageCaptureSettingsFor(Page::SPL, in).viewsDirty, false);

    EXPECT_TRUE(PageCaptureSettingsFor(Page::FResp, in).axisRebuildRequest);
    EXPECT_TRUE(PageCaptureSettingsFor(Page::FResp, in).smoothingReapplied);
    // The sender matters as well as the page. Coming from Curves1, the frequency-response page
    // does not ask for the axis rebuild it asked for just above.
    in.sender = PageChangeSender::Curves1;
    EXPECT_FALSE(PageCaptureSettingsFor(Page::FResp, in).axisRebuildRequest);
    in.sender = PageChangeSender::None;
    EXPECT_TRUE(PageCaptureSettingsFor(Page::BD, in).axisRebuildRequest);
    // With sender None the smoothing is not applied again, unlike with the default sender above.
    EXPECT_FALSE(PageCaptureSettingsFor(Page::FResp, in).smoothingReapplied);

    // These are exactly the lengths needed at 48 kHz, 65537 and 262144, so nothing is rebuilt.
    // Rate factor 2 doubles the capture to 524288 and both tables no longer fit.
    in.mainSineTableLength = 262144 / 4 + 1;
    in.longInverseLength = 262144;
    const PageCaptureSettings hd = PageCaptureSettingsFor(Page::Disto, in);
    EXPECT_FALSE(hd.rebuildMainSineTable);
    EXPECT_FALSE(hd.rebuildLongInverse);
    in.rateFactor = 2;
    const PageCaptureSettings hd96 = PageCaptureSettingsFor(Page::Disto, in);
    EXPECT_TRUE(hd96.rebuildMainSineTable);
    EXPECT_TRUE(hd96.rebuildLongInverse);
    const PageCaptureSettings bd96 = PageCaptureSettingsFor(Page::BD, in);
    // The bass page asks for a different pair, the half sine table and the short inverse.
    EXPECT_TRUE(bd96.rebuildHalfSineTable);
    EXPECT_TRUE(bd96.rebuildShortInverse);
}

TEST(PageTable, MenusPerPage) {
    PageMenuInputs in;
    // Rows: page, then the visibility of a selection of entries.
    struct Row {
        Page page;
        // Some columns stand for several entries that must show and hide together: saveAvg for
        // three, curves and scope for two each.
        bool saveAvg, saveIR, curves, save2, generator, white, angles, bigSPL, compression, spkr, scope;
    };
    const Row rows[] = {
        {Page::FResp, true, true, true, true, false, true, true, false, true, true, false},
        {Page::SPL, false, false, false, false, true, true, false, true, false, false, false},
        {Page::Scope, false, false, false, false, true, false, false, false, false, false, true},
        {Page::Disto, false, false, false, false, false, true, false, false, false, true, false},
        {Page::RT60, false, false, false, true, false, true, false, false, false, false, false},
        {Page::BD, false, false, false, false, false, true, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(PageCaption(r.page));
        const PageMenus m = PageMenusFor(r.page, in);
        EXPECT_EQ(m.SaveAverage1, r.saveAvg);
        EXPECT_EQ(m.LoadToAvgCurve1, r.saveAvg);
        EXPECT_EQ(m.PhaseRestore1, r.saveAvg);
        EXPECT_EQ(m.SaveIR1, r.saveIR);
        EXPECT_EQ(m.Curves1, r.curves);
        EXPECT_EQ(m.Math1, r.curves);
        EXPECT_EQ(m.Save2, r.save2);
        EXPECT_EQ(m.Generator1, r.generator);
        EXPECT_EQ(m.WhiteBackgroundforFR1, r.white);
        EXPECT_EQ(m.ShowCurveangles1, r.angles);
        EXPECT_EQ(m.BigSPL, r.bigSPL);
        EXPECT_EQ(m.mnCompression, r.compression);
        EXPECT_EQ(m.mSpkrPower, r.spkr);
        EXPECT_EQ(m.whitescope, r.scope);
        EXPECT_EQ(m.Scopethicktrace1, r.scope);
        // With the default inputs these two entries are hidden on every page.
        EXPECT_FALSE(m.AddedBassCurves1);
        EXPECT_FALSE(m.DriverFileMode1);
    }
    // From here the inputs add up: windowModeAll stays set during the tone-set and stimulus checks
    // below.
    in.windowModeAll = true;
    EXPECT_FALSE(PageMenusFor(Page::FResp, in).SaveIR1);
    EXPECT_FALSE(PageMenusFor(Page::FResp, in).cbAutWE);
    in.toneSetActive = true;
    EXPECT_FALSE(PageMenusFor(Page::SPL, in).Generator1);
    // Stimulus 0 is pseudo noise, and it hides the speaker power entry that the first row shows
    // for this page.
    in.frStimulus = 0;
    EXPECT_FALSE(PageMenusFor(Page::FResp, in).mSpkrPower);
    // Selecting the ETC is not enough by itself: the entry shows on the reverberation page and
    // stays hidden on the frequency-response page.
    in.etcSelected = true;
    EXPECT_TRUE(PageMenusFor(Page::RT60, in).AddedETC1);
    EXPECT_FALSE(PageMenusFor(Page::FResp, in).AddedETC1);
    EXPECT_STREQ(Save2Caption(Page::FResp), "Save FRD Curve");
    EXPECT_STREQ(Save2Caption(Page::RT60), "Save ETC Curve");
}

TEST(PageTable, SourcePrompts) {
    // The arguments are page, paused, stimulus and ultra long sweep. Pause wins over the page's
    // own prompt and also brings its own background colour, while the running prompt checked last
    // has a white one.
    EXPECT_STREQ(SourcePromptFor(Page::Disto, true, 1, false).text,
                 "Paused: use |>Run or [SPACEBAR] to resume");
    EXPECT_EQ(SourcePromptFor(Page::Disto, true, 1, false).background, 0xD2FFE2u);
    EXPECT_STREQ(SourcePromptFor(Page::Scope, false, 1, false).text, "Monitor ANY sounds");
    // The texts are compared exactly, including the double space and the capitals, which differ
    // between the pages' sweep prompts.
    EXPECT_STREQ(SourcePromptFor(Page::FResp, false, 1, false).text, "Use ONLY Kelvora  short sweep tracks");
    EXPECT_STREQ(SourcePromptFor(Page::FResp, false, 0, false).text, "Use ONLY Kelvora  pseudo-noise tracks");
    EXPECT_STREQ(SourcePromptFor(Page::Disto, false, 1, true).text,
                 "Use ONLY Kelvora  ULTRA long sweep tracks");
    EXPECT_STREQ(SourcePromptFor(Page::Disto, false, 1, false).text, "Use ONLY Kelvora  long sweep tracks");
    EXPECT_STREQ(SourcePromptFor(Page::RT60, false, 1, false).text, "Use ONLY Kelvora  LONG sweep tracks");
    EXPECT_STREQ(SourcePromptFor(Page::BD, false, 1, false).text, "Use ONLY Kelvora  bass sweep tracks");
    EXPECT_EQ(SourcePromptFor(Page::BD, false, 1, false).background, 0xFFFFFFu);
}

} // namespace
} // namespace kel
