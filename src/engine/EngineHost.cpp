/*
 * Keeps one process-wide pointer to the window side and routes the engine's posts, blocking calls
 * and notices through it. Each helper loads the pointer once into a local, so the null test and
 * the call use the same host even if another thread installs a different one in between. The
 * pointer is not owned: whoever installs a host has to keep it alive until no helper can still be
 * using it.
 */
#include "engine/EngineHost.h"

#include "dsp/ErrorReporter.h"

#include <atomic>

namespace kel {
namespace {
std::atomic<EngineHost*> gHost{nullptr};
}

void SetEngineHost(EngineHost* host) {
    gHost.store(host, std::memory_order_release);
}

EngineHost* GetEngineHost() {
    return gHost.load();
}

void PostEngineMessage(EngineEvent event, long long wParam, long long lParam) {
    if (EngineHost* h = GetEngineHost()) h->post(EngineMessage{event, wParam, lParam});
}

void InvokeOnGuiAndWait(const std::function<void()>& fn) {
    if (EngineHost* h = GetEngineHost())
        h->invokeAndWait(fn);
    else
        fn();
}

const char* EngineNoticeName(EngineNotice notice) {
    switch (notice) {
    case EngineNotice::CalibrationFileRejected:
        return "CalibrationFileRejected";
    case EngineNotice::CalibrationFileMissing:
        return "CalibrationFileMissing";
    case EngineNotice::CaptureListFailed:
        return "CaptureListFailed";
    case EngineNotice::PlayListFailed:
        return "PlayListFailed";
    case EngineNotice::AnalysisFailed:
        return "AnalysisFailed";
    case EngineNotice::ReferenceFileMissing:
        return "ReferenceFileMissing";
    case EngineNotice::NoiseFileMissing:
        return "NoiseFileMissing";
    case EngineNotice::BufferMemoryFailed:
        return "BufferMemoryFailed";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new notice lacks a name.
    return "Unknown";
}

void ReportEngineNotice(EngineNotice notice, const std::string& detail) {
    if (EngineHost* h = GetEngineHost())
        h->message(notice, detail);
    else
        ReportMessage(detail.empty() ? std::string(EngineNoticeName(notice))
                                     : std::string(EngineNoticeName(notice)) + ": " + detail);
}

void ReportFatalEngineNotice(EngineNotice notice) {
    if (EngineHost* h = GetEngineHost())
        h->fatal(notice);
    else
        ReportMessage(std::string("FATAL: ") + EngineNoticeName(notice));
}

} // namespace kel
