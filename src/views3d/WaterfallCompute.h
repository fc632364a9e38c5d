#pragma once
// The waterfall window's computation behind the engine's link: one request in, one immutable result
// out, the same on the analysis thread (installed into the link) and on the window thread when the view
// opens.

#include "engine/analysis/WaterfallLink.h"

namespace kel {

struct FrequencyResponseResult;

// The decay, energy-storage or wavelet picture the request asks for; null for other types and for a
// response or settings the computation refuses.
WaterfallResultPtr ComputeWaterfallResult(const WaterfallRequest& Request);

// Installs ComputeWaterfallResult into the link (window thread); Remove takes it out again.
void InstallWaterfallComputation();
void RemoveWaterfallComputation();

// The window thread's own computation from the last frequency-response result (its response, its rate
// and the end of its time window), with the window's settings: what the view shows when it opens, before
// a pass served it. It is the picture a pass makes of the same response.
WaterfallResultPtr ComputeFromResult(int Type, const FrequencyResponseResult& Result,
                                     const WaterfallSettings& Settings);

} // namespace kel
