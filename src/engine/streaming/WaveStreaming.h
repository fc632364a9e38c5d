#pragma once
// The two wave streams of the program: playback of the stimulus and capture of the microphone. Twelve
// buffers each way are allocated once and circulate between the streams and the wave buffer handler
// (MMEThread): the streams' done callbacks only push each returned buffer into a done ring, and the
// handler refills or processes it and queues it again.
//
// Threads: the window thread opens, closes and resets; the done callbacks run on the backend's thread;
// the handler drains the rings. Opening, closing and emptying a ring (engine/session/StreamControl.h)
// hold the handler outside its drain loop, so the handler never works on a buffer that the window
// thread is priming, and a ring's read index has one writer at a time. The streams' state is the
// session's (StreamState.h).

#include "engine/streaming/StreamState.h"
#include "platform/audio/WaveStream.h"

#include <cstdint>

namespace kel {

// Capture: frames of two interleaved 16-bit channels per buffer (first channel at even positions).
inline constexpr int InBufferFrames = 2730;
// The last 16-bit index of a capture buffer.
inline constexpr int CaptureLastIndex = 2 * InBufferFrames - 1;
// Playback: 32-bit words per buffer, each holding two consecutive 16-bit mono samples.
inline constexpr int OutBufferPairs = 1365;

inline constexpr int WaveBufferCount = 12;
// Bytes of one playback buffer (OutBufferPairs words) and of one capture buffer (InBufferFrames frames
// of the capture format's block align).
inline constexpr int OutBufferBytes = 4 * OutBufferPairs;
inline constexpr int InBufferBytes = 4 * InBufferFrames;

// The backend the streams are opened on (installed at start-up, or by a test).
void SetWaveBackend(WaveBackend* backend);
WaveBackend* GetWaveBackend();

// Allocates the buffers and their headers on the first call; later calls return at once.
void AllocateWaveBuffers();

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

// The done callbacks: push the buffer into its ring and post the wake-up; `context` is the StreamState.
void WaveOutCallback(void* context, WaveBuffer* header);
void WaveInCallback(void* context, WaveBuffer* header);

} // namespace kel
