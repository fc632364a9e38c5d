#pragma once
// Results of the analysis passes that the live views and the save commands read.
//
// Threads: only the analysis thread writes them, and only during a pass. The window thread reads them
// in the live view update (which runs synchronised after the pass, while the worker waits) and in the
// save commands, which first make sure that no pass is pending (WorkerBusy clear). The hand-off flags
// order every access, so the arrays need no lock of their own.

#include "dsp/DataArray.h"

#include <atomic>

namespace kel {

// The impulse response of the last frequency-response pass (BlockLength samples), rotated so that its
// peak lies at IRShift ms; the reference channel's response (photo-sync only), rotated the same way,
// and its first RefHeadLength samples.
inline DataArray TimeTrace;
inline DataArray Ch2Trace;
inline DataArray Ch2Head;
// A copy of TimeTrace, then the upsampled start of the response.
inline DataArray IRWork;
// The rotated impulse response for "Save to WAV file".
inline DataArray WavExportData;
// The phase spectrum on the bin axis in degrees (LiveResultB, the power spectrum, lives with the rate
// set-up, which sizes it).
inline DataArray LiveResult;
// The energy-time work array of the reverberation page; emptied after each view update.
inline DataArray EnvelopeWork;

// A usable impulse was found in the last pass.
inline std::atomic<bool> ImpulseFound{false};
// Sample index of the impulse peak before rotation (the capture processing reads SyncPos, its copy).
inline std::atomic<int> PeakIndex{0};
// |impulse| at its peak; PeakLevel is 0.8 of it, then scaled by 6000 for the impulse view.
inline std::atomic<double> PeakValue{0.0};
inline std::atomic<double> PeakLevel{0.0};
// Delay of the measured impulse behind the reference impulse (photo-sync), else 0; seconds.
inline std::atomic<double> PeakTimeS{0.0};
// Sub-sample offset of the true peak from its nominal position, seconds.
inline std::atomic<double> PeakFraction{0.0};
// Factor of the upsampled start of the response.
inline std::atomic<int> UpsampleFactor{8};
// Arrival time of the first wave front in the upsampled response, ms (0 when not found).
inline std::atomic<double> ArrivalMs{0.0};
// |reference impulse| at its peak; -1 when none was found.
inline std::atomic<double> PhotoLevel{-1.0};
// The mode (MeasMode) the last pass ran in; the view update drops results of another mode.
inline std::atomic<int> WorkerMeasMode{0};

} // namespace kel
