/*
 * Picks the wave backend and points USB detection at the matching device source, so both tell the
 * same story. The choice rule runs twice: first to learn whether PortAudio is worth starting, then
 * with its real capture list.
 */
#include "platform/audio/AudioBackendChoice.h"

#include "platform/audio/PortAudioBackend.h"
#include "platform/audio/SimRig.h"
#include "platform/usb/UsbDevicePresent.h"

#include <cstdlib>
#include <string_view>

namespace kel {

AudioBackendKind ChooseAudioBackend(const char* setting, bool systemHasCapture) {
    const std::string_view s = setting ? setting : "";
    if (s == "sim") return AudioBackendKind::Simulator;
    if (s == "system") return AudioBackendKind::System;
    return systemHasCapture ? AudioBackendKind::System : AudioBackendKind::Simulator;
}

std::unique_ptr<WaveBackend> CreateWaveBackend() {
    const char* setting = std::getenv("KELVORA_AUDIO");
    std::unique_ptr<PortAudioBackend> system;
    bool hasCapture = false;
    // Passing true asks whether the system could win at all; with "sim" it cannot, so PortAudio is
    // never initialised.
    if (ChooseAudioBackend(setting, true) == AudioBackendKind::System) {
        system = std::make_unique<PortAudioBackend>();
        hasCapture = !system->InputDeviceNames().empty();
    }
    if (system && ChooseAudioBackend(setting, hasCapture) == AudioBackendKind::System) {
        SetUsbDeviceSource({});
        return system;
    }
    system.reset();

    std::vector<std::string> problems;
    SimSettings settings = LoadSimSettings(SimulatorIniPath(), &problems);
    auto rig = std::make_unique<SimRig>(std::move(settings), SimPacing::RealTime, std::move(problems));
    PublishSimMicrophone(*rig);
    return rig;
}

void PublishSimMicrophone(const SimRig& rig) {
    const UsbDeviceIds mic{std::string(rig.UsbVendorId()), std::string(rig.UsbProductId())};
    // The lambda owns a copy of the ids, so the source does not depend on the rig's lifetime.
    SetUsbDeviceSource([mic] { return UsbDeviceList{mic}; });
}

} // namespace kel
