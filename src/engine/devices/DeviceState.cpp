/*
 * Applies gain proposals from the capture thread and keeps the playback selector's index,
 * remembered name and output device in step.
 */
#include "engine/devices/DeviceState.h"

#include <algorithm>

namespace kel {

bool DeviceState::ApplyGainStepRequest() {
    // The exchange takes the proposal and clears it in one step, so none is applied twice.
    const int p = GainStepRequest.exchange(-1, std::memory_order_acq_rel);
    if (p < 0) return false;
    // The targets move by the difference and keep their spacing until a limit: from position 10, a
    // proposal of 13 takes targets 10 and 43 to 13 and 44.
    const int delta = p - GainPos.load();
    for (auto& t : GainTarget) t.store(std::clamp(t.load() + delta, 0, 44));
    GainPos.store(p, std::memory_order_release);
    return true;
}

void DeviceState::SelectPlayDevice() {
    if (!MicPresent.load()) return;
    if (PlaySelectorItems.empty()) {
        // Nothing to play on; the remembered name waits for the device to come back.
        PlaySelectorIndex = -1;
        return;
    }
    // Index 0 stands when the remembered name is missing, and device 0's name then replaces it.
    int index = 0;
    for (std::size_t i = 0; i < PlaySelectorItems.size(); ++i)
        if (PlaySelectorItems[i] == PlayDeviceName) {
            index = static_cast<int>(i);
            break;
        }
    PlaySelectorIndex = index;
    PlayDeviceName = PlaySelectorItems.at(static_cast<std::size_t>(index));
    WaveOutDevice.store(index);
}

void DeviceState::PlaySelectorChanged(int index) {
    if (index < 0 || index >= static_cast<int>(PlaySelectorItems.size())) return;
    PlaySelectorIndex = index;
    WaveOutDevice.store(index);
    PlayDeviceName = PlaySelectorItems[static_cast<std::size_t>(index)];
}

} // namespace kel
