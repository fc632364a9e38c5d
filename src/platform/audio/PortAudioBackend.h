#pragma once
// The wave-stream backend on real sound devices, through PortAudio. Playback and capture are two
// PortAudio streams, so they may sit on different devices. Only ALSA devices are listed when PortAudio
// has its ALSA host API (PulseAudio and PipeWire appear there as the "pulse", "pipewire" and "default"
// devices); otherwise every device is.
//
// The stream callbacks move data between PortAudio's periods (of any size) and the queued buffers.
// They never lock or allocate: queued buffers reach them through a lock-free queue, and a finished
// buffer leaves them through the done callback.

#include "platform/audio/WaveStream.h"

#include <memory>

namespace kel {

class PortAudioBackend final : public WaveBackend {
public:
    // Initialises PortAudio and reads the device lists. Without a working sound system the lists are
    // empty and every open answers WaveErrBadDeviceId.
    PortAudioBackend();
    ~PortAudioBackend() override;

    // True when PortAudio initialised.
    bool Available() const;
    // PortAudio keeps the device list it found at initialisation: this initialises it again and
    // reads the lists afresh. Only while no stream of this backend is open (else WaveErrAllocated).
    WaveResult RefreshDevices();

    std::string Name() const override { return "PortAudio"; }
    std::vector<std::string> OutputDeviceNames() const override;
    std::vector<std::string> InputDeviceNames() const override;
    WaveResult QueryOutputFormat(int device, const WaveFormat& format) override;
    WaveResult OpenOutput(int device, const WaveFormat& format, WaveDoneCallback done,
                          std::unique_ptr<WaveOut>& stream) override;
    WaveResult OpenInput(int device, const WaveFormat& format, WaveDoneCallback done,
                         std::unique_ptr<WaveIn>& stream) override;
    int OpenStreamCount() const override;
    // PortAudio reaches the cards through ALSA, whose simple mixer sets their capture gain.
    std::unique_ptr<MixerAccess> CreateMixer() const override { return MakeAlsaMixer(); }

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace kel
