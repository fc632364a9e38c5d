#pragma once
// Opening, starting, stopping and closing the two wave streams of the session, with everything around
// them: the capture's request flags, the playback device, the stimulus fill of the first buffers and
// the mixer. The window thread calls these; each holds the wave buffer handler outside its drain loop
// while it touches the buffers or the rings.

namespace kel {

// Opens, primes and starts both streams; True on success. On failure everything that was opened is
// closed again and StopRequested, StreamsClosed and AudioStopped are set.
bool OpenAudioStreams();
// Stops, resets and closes both streams and unprepares every buffer.
void CloseAudioStreams();

// Empty a ring, holding the handler outside its drain loop while doing so.
void ResetInputRing();
void ResetOutputRing();
void ResetWaveRings();

// FillOutputBlock into playback buffer i, silenced while the output is muted, then the played-block
// observer.
void FillPlayBuffer(int i);

} // namespace kel
