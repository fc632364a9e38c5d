#include "engine/devices/DeviceUi.h"

namespace kel {

namespace {
DeviceUiState& State() {
    static DeviceUiState state;
    return state;
}
DeviceUiHooks& Hooks() {
    static DeviceUiHooks hooks;
    return hooks;
}
} // namespace

DeviceUiState& DeviceUi() {
    return State();
}

void SetDeviceUiHooks(DeviceUiHooks hooks) {
    Hooks() = std::move(hooks);
}

const DeviceUiHooks& GetDeviceUiHooks() {
    return Hooks();
}

void PublishDeviceUi() {
    if (Hooks().Changed) Hooks().Changed(State());
}

} // namespace kel
