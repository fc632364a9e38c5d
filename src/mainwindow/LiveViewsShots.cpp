// A debugging aid for the live views: with KELVORA_SHOTS_DIR set, the window walks through its six pages
// once it runs, in KELVORA_SHOTS_SECONDS in all (default 20) plus what a page's first pass takes
// beyond its share, saves a picture of the window per page into that folder, then closes. The reverberation
// page is taken twice: as the decay and as the energy-time curve with the speech transmission index.
// The program starts with play off; the walk switches play on first with the menu's play entry, as a
// user does, so the pictures show measurements of the stimulus rather than of silence.

#include "engine/analysis/ModePasses.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/ReverbPage.h"

#include <QAction>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kel {

namespace {

struct ShotStep {
    Page page;
    const char* name;
    bool etc;
    bool whole = false;
};

const std::vector<ShotStep>& ShotSteps() {
    static const std::vector<ShotStep> steps = {
        {Page::FResp, "1-frequency-response", false},
        {Page::FResp, "1b-frequency-response-whole", false, true},
        {Page::SPL, "2-spl-spectrum", false},
        {Page::Scope, "3-oscilloscope", false},
        {Page::Disto, "4-distortion", false},
        {Page::RT60, "5-reverb-decay", false},
        {Page::RT60, "6-energy-time-sti", true},
        {Page::BD, "7-bass-decay", false},
    };
    return steps;
}

using ShotClock = std::chrono::steady_clock;

double SecondsSince(ShotClock::time_point t) {
    return std::chrono::duration<double>(ShotClock::now() - t).count();
}

// The walk through the pages: each page gets an equal share of the seconds asked, and its picture is
// taken once the share is over and at least one pass of that page was drawn (a sweep page can take
// longer than its share for one pass; it is waited for, up to kMaxWait).
struct ShotRun {
    ShotRun(TEasyAnalyzerForm& form, QString folder) : Form(form), Folder(std::move(folder)) {}
    TEasyAnalyzerForm& Form;
    QString Folder;
    double TotalSeconds = 20.0;
    int Index = -1;
    int PassesAtStart = 0;
    ShotClock::time_point RunStart, StepStart;
    std::vector<std::string> WaitedOn;
    static constexpr double kMaxWait = 60.0; // s beyond the share; a page that draws nothing is given up

    double Share() const { return TotalSeconds / static_cast<double>(ShotSteps().size()); }
    static int Passes() {
        const TLiveViewHost* h = CurrentLiveViews();
        return h ? h->Stats.Passes : 0;
    }

    // One poll; false when the run is over.
    bool Tick() {
        if (Index < 0) {
            // Start once the splash has handed the window over.
            if (!Form.isVisible()) return true;
            QAction* play = Form.Menus().PlaySoundcard1;
            if (play != nullptr && !Devices().SoundcardPlaying.load()) play->trigger();
            RunStart = ShotClock::now();
            Next();
            return true;
        }
        const double t = SecondsSince(StepStart);
        const bool drawn = Passes() > PassesAtStart;
        if (t < Share() || (!drawn && t < Share() + kMaxWait)) return true;
        const ShotStep& s = ShotSteps()[static_cast<std::size_t>(Index)];
        Form.grab().save(Folder + "/" + s.name + ".png");
        const double over = t - Share();
        if (over > 0.2) WaitedOn.push_back(s.name);
        std::fprintf(stderr, "shot %s after %.1f s (%s): %d passes drawn on the page\n", s.name, t,
                     !drawn       ? "no pass drawn, given up"
                     : over > 0.2 ? "waited for its pass"
                                  : "its share",
                     Passes() - PassesAtStart);
        return Next();
    }

    bool Next() {
        Index += 1;
        if (Index >= static_cast<int>(ShotSteps().size())) {
            std::string waited;
            for (const std::string& w : WaitedOn) waited += (waited.empty() ? "" : ", ") + w;
            std::fprintf(stderr, "pictures: %.1f s for %.0f s asked; waited for passes on: %s\n",
                         SecondsSince(RunStart), TotalSeconds, waited.empty() ? "none" : waited.c_str());
            Form.close();
            return false;
        }
        const ShotStep& s = ShotSteps()[static_cast<std::size_t>(Index)];
        if (Form.FResp().rbAll && Form.FResp().rbWindowed) {
            // The whole response (no window), as the user's choice of "all" with the window mode.
            (s.whole ? Form.FResp().rbAll : Form.FResp().rbWindowed)->setChecked(true);
            Capture().UpdatePassSettings([&s](PassSettings& p) { p.WindowMode = s.whole ? 0 : 1; });
        }
        if (s.etc) {
            // The user's choices of the energy-time view with the speech transmission index.
            if (Form.RT60().rbETC) Form.RT60().rbETC->setChecked(true);
            Analysis().STIKind.store(1);
            Analysis().EnvelopeMode.store(true);
        }
        Form.ShowPage(s.page);
        PassesAtStart = Passes();
        StepStart = ShotClock::now();
        return true;
    }
};

} // namespace

void StartLiveViewShots(TEasyAnalyzerForm& Form) {
    const char* dir = std::getenv("KELVORA_SHOTS_DIR");
    if (dir == nullptr || *dir == 0) return;
    const char* secs = std::getenv("KELVORA_SHOTS_SECONDS");
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    auto run = std::make_shared<ShotRun>(Form, folder);
    run->TotalSeconds = secs != nullptr ? std::max(1, std::atoi(secs)) : 20;
    auto* timer = new QTimer(&Form);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, &Form, [run, timer] {
        if (!run->Tick()) timer->stop();
    });
    timer->start();
}

} // namespace kel
