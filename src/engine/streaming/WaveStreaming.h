#pragma once
// The two wave streams of the program: playback of the stimulus and capture of the microphone. Twelve
// buffers each way are allocated once and circulate between the streams and the wave buffer handler
// (MMEThread): the streams' done callbacks only push each returned buffer into a done ring, and the
// handler refills or processes it and queues it again.
//
// Threads: the window thread opens, closes and resets; the done callbacks run on the backend's thread;
// the handler drains the rings. Opening, closing and emptying a ring hold the handler outside its drain
// loop, so the handler never works on a buffer that the window thread is priming, and a ring's read
// index has one writer at a time.

#include "dsp/AtomicSharedPtr.h"
#include "engine/streaming/WakeSignal.h"
#include "engine/streaming/WaveDoneRing.h"
#include "platform/audio/WaveStream.h"

#include <atomic>
#include <cstdint>

namespace kel {

// Capture: frames of two interleaved 16-bit channels per buffer (first channel at even positions).
inline constexpr int InBufferFrames = 2730;
// The last 16-bit index of a capture buffer.
inline constexpr int CaptureLastIndex = 2 * InBufferFrames - 1;
// Playback: 32-bit words per buffer, each holding two consecutive 16-bit mono samples.
inline constexpr int OutBufferPairs = 1365;

// The streams are stopped (closed, failed or not yet started); the capture processing then only keeps
// its message counter going.
inline std::atomic<bool> AudioStopped{true};

inline constexpr int WaveBufferCount = 12;
// Bytes of one playback buffer (OutBufferPairs words) and of one capture buffer (InBufferFrames frames
// of the capture format's block align).
inline constexpr int OutBufferBytes = 4 * OutBufferPairs;
inline constexpr int InBufferBytes = 4 * InBufferFrames;

inline std::atomic<int> CaptureChannels{2};

// Set by every close and by a failed open; the main window's timers act on them.
inline std::atomic<bool> StopRequested{true};
inline std::atomic<bool> StreamsClosed{true};
// The playback or capture device may hold an open stream (window thread).
inline std::atomic<bool> OutputOpen{false};
inline std::atomic<bool> InputOpen{false};
// When the streams last started (days since 1899-12-30).
inline std::atomic<double> StreamStartTime{0.0};

// The rings of returned buffers, and the wake-up the done callbacks post after each push (the wave
// buffer handler waits on it when both rings are empty).
inline TWaveDoneRing WaveOutDone;
inline TWaveDoneRing WaveInDone;
inline WakeSignal WaveDoneSignal;

// The open streams, empty while closed. The window thread stores them; the handler loads them for each
// buffer it queues again.
inline AtomicSharedPtr<WaveOut> HWaveOut;
inline AtomicSharedPtr<WaveIn> HWaveIn;

// The backend the streams are opened on (installed at start-up, or by a test).
void SetWaveBackend(WaveBackend* backend);
WaveBackend* GetWaveBackend();

// Allocates the buffers and their headers on the first call; later calls return at once.
void AllocateWaveBuffers();

// Opens, primes and starts both streams; True on success. On failure everything that was opened is
// closed again and StopRequested, StreamsClosed and AudioStopped are set.
bool OpenAudioStreams();
// Stops, resets and closes both streams and unprepares every buffer.
void CloseAudioStreams();

// Whether the playback device accepts a one-channel 16-bit format at that rate (nothing is opened).
bool CheckOutputFormat(int device, int rate, int bits);

// The buffer of index i (0..11); nullptr for another index.
std::uint32_t* PlayBufferAt(int i);
std::int16_t* CaptureBufferAt(int i);
// The headers: 0..11 playback, 12..23 capture; nullptr outside.
WaveBuffer* WaveHeaders(int i);

// Unprepare the header, point it at the buffer with the direction's length and the index as its tag,
// and prepare it again; the prepare call's result.
WaveResult PrepareOutputHeader(WaveOut* handle, WaveBuffer* header, std::uint32_t* buffer, int index);
WaveResult PrepareInputHeader(WaveIn* handle, WaveBuffer* header, std::int16_t* buffer, int index);

// The done callbacks; `context` is the ring to push into.
void WaveOutCallback(void* context, WaveBuffer* header);
void WaveInCallback(void* context, WaveBuffer* header);

// Empty a ring, holding the handler outside its drain loop while doing so.
void ResetInputRing();
void ResetOutputRing();
void ResetWaveRings();

// FillOutputBlock into playback buffer i, then the played-block observer.
void FillPlayBuffer(int i);

// Observers of the blocks that pass through the streams (a recorder, a test): every filled playback
// buffer and every capture buffer before it is processed, with the buffer index. They run on the thread
// that fills or processes the buffer and must not block.
inline std::atomic<void (*)(void*, const std::uint32_t*, int)> PlayedBlockTap{nullptr};
inline std::atomic<void (*)(void*, const std::int16_t*, int)> CapturedBlockTap{nullptr};
inline std::atomic<void*> BlockTapContext{nullptr};

} // namespace kel
