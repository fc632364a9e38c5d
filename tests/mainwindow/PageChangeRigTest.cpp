// Page changes while the rig plays, on the main window of the stepped simulated rig: the first result a
// page shows after it is entered comes from a capture of its own stimulus, never from one that began
// while the page before still played its own.

#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/PageTable.h"
#include "mainwindow/ReverbPage.h"
#include "support/MainWindowRig.h"

#include <gtest/gtest.h>

#include <QRadioButton>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace kel {
namespace {

class PageChangeRig : public test::MainWindowRig {
protected:
    void TearDown() override {
        MainWindowRig::TearDown();
        EngineResults().Clear();
        Analysis().EtcFullBand.store(true);
        Analysis().EnvelopeMode.store(false);
        Analysis().STIKind.store(0);
    }

    // Passes until a result of any mode, published after `after`, is there.
    std::shared_ptr<const PassResult> NextResult(std::uint64_t after, int most = 6) {
        for (int i = 0; i < most; ++i) {
            if (!OnePass()) return nullptr;
            const auto r = EngineResults().Last();
            if (r && r->Sequence > after) return r;
        }
        return nullptr;
    }
};

// The energy-time curve with its speech index, steady on the rig; then every other page for two of its
// passes and back: the first index after the return is the steady one (a capture begun under the
// frequency-response page's stimulus gave 0.78 against 0.98), and the first result of each page that
// measures its own stimulus comes from a capture that began once the change was heard.
TEST_F(PageChangeRig, TheFirstPassAfterAPageChangeAnalysesOnlyThatPagesStimulus) {
    ASSERT_NO_FATAL_FAILURE(Open());
    form_->ShowPage(Page::RT60);
    form_->RT60().rbETC->click();
    form_->RT60().rbSTI[0]->click();
    ASSERT_EQ(Analysis().STIKind.load(), 1);
    auto sti = [this](const std::shared_ptr<const PassResult>& r) {
        return r && r->Mode == ResultMode::EnergyTime ? static_cast<const EnergyTimeResult&>(*r).STIValue
                                                      : -2.0;
    };
    double steady = -2.0;
    for (int i = 0; i < 2; ++i) steady = sti(NextResult(EngineResults().LastSequence()));
    ASSERT_GT(steady, 0.9);

    for (const Page other : {Page::FResp, Page::SPL, Page::Scope, Page::Disto, Page::BD}) {
        for (const Page p : {other, Page::RT60}) {
            SCOPED_TRACE("to page " + std::to_string(static_cast<int>(p)) + " from " +
                         std::to_string(form_->MeasModeNow()));
            const std::uint64_t before = EngineResults().LastSequence();
            const std::int64_t heardFrom = Capture().FreshCaptureFrom();
            form_->ShowPage(p);
            const auto first = NextResult(before);
            ASSERT_TRUE(first);
            EXPECT_EQ(static_cast<int>(first->Mode), PageMeasMode(p));
            // The spectrum and the scope show what is heard, from the first set on.
            if (p != Page::SPL && p != Page::Scope) {
                EXPECT_GE(first->CaptureStart, heardFrom);
            }
            if (p == Page::RT60) {
                std::printf("STI after page %d: %.4f (steady %.4f)\n", static_cast<int>(other), sti(first),
                            steady);
                EXPECT_NEAR(sti(first), steady, 0.01);
            } else {
                ASSERT_TRUE(NextResult(first->Sequence)); // the page's stimulus plays on a while
            }
        }
    }
    form_->ShowPage(Page::FResp);
}

} // namespace
} // namespace kel
