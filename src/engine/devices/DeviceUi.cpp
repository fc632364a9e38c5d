#include "engine/devices/DeviceUi.h"

#include "engine/devices/DeviceState.h"

namespace kel {

namespace {
// The window's wiring: installed once by the main window and kept across sessions, like the window.
DeviceUiHooks& Hooks() {
    static DeviceUiHooks hooks;
    return hooks;
}
} // namespace

void SetDeviceUiHooks(DeviceUiHooks hooks) {
    Hooks() = std::move(hooks);
}

const DeviceUiHooks& GetDeviceUiHooks() {
    return Hooks();
}

void PublishDeviceUi() {
    if (Hooks().Changed) Hooks().Changed(Devices().ui);
}

} // namespace kel
