// A debugging aid for the live views: with KELVORA_SHOTS_DIR set, the window walks through its six pages
// once it runs, lets each measure for KELVORA_SHOTS_SECONDS (default 20) and saves a picture of the
// window per page into that folder, then closes. The reverberation page is taken twice: as the decay
// and as the energy-time curve with the speech transmission index.

#include "engine/EngineSettings.h"
#include "engine/HeavyLiftingThread.h"
#include "engine/ModePasses.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/LiveViewsHost.h"

#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kel {

void StartLiveViewShots(TEasyAnalyzerForm& Form) {
    const char* dir = std::getenv("KELVORA_SHOTS_DIR");
    if (dir == nullptr || *dir == 0) return;
    const char* secs = std::getenv("KELVORA_SHOTS_SECONDS");
    const int ms = (secs != nullptr ? std::max(1, std::atoi(secs)) : 20) * 1000;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    struct Step {
        Page page;
        const char* name;
        bool etc;
        bool whole = false;
    };
    static const std::vector<Step> steps = {
        {Page::FResp, "1-frequency-response", false},
        {Page::FResp, "1b-frequency-response-whole", false, true},
        {Page::SPL, "2-spl-spectrum", false},
        {Page::Scope, "3-oscilloscope", false},
        {Page::Disto, "4-distortion", false},
        {Page::RT60, "5-reverb-decay", false},
        {Page::RT60, "6-energy-time-sti", true},
        {Page::BD, "7-bass-decay", false},
    };
    auto index = std::make_shared<int>(-1);
    auto* timer = new QTimer(&Form);
    timer->setSingleShot(true);
    const QString folder = QString::fromLocal8Bit(dir);
    QObject::connect(timer, &QTimer::timeout, &Form, [&Form, timer, index, folder, ms] {
        if (*index >= 0) {
            const Step& s = steps[static_cast<std::size_t>(*index)];
            const QString file = folder + "/" + s.name + ".png";
            Form.grab().save(file);
            if (TLiveViewHost* h = CurrentLiveViews())
                std::fprintf(stderr, "shot %s: %d passes drawn so far, last update %.2f ms\n", s.name,
                             h->Stats.Passes, h->Stats.LastMs);
        }
        *index += 1;
        if (*index >= static_cast<int>(steps.size())) {
            Form.close();
            return;
        }
        const Step& s = steps[static_cast<std::size_t>(*index)];
        if (Form.FResp().rbAll && Form.FResp().rbWindowed) {
            // The whole response (no window), as the user's choice of "all" with the window mode.
            (s.whole ? Form.FResp().rbAll : Form.FResp().rbWindowed)->setChecked(true);
            WindowMode.store(s.whole ? 0 : 1);
        }
        if (s.etc) {
            // The user's choices of the energy-time view with the speech transmission index.
            if (Form.RT60().rbETC) Form.RT60().rbETC->setChecked(true);
            STIKind.store(1);
            EnvelopeMode.store(true);
        }
        Form.ShowPage(s.page);
        timer->start(ms);
    });
    // Start once the splash has handed over.
    timer->start(4000);
}

} // namespace kel
