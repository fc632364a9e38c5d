#include "engine/EngineHost.h"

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

} // namespace kel
