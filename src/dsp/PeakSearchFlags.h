#pragma once
// Settings of other parts of the program that the impulse peak search reads on the analysis thread.

#include <atomic>

namespace kel {

// Chosen in the live views: 0 = largest magnitude, 2 = most negative value, any other value = most
// positive value.
inline std::atomic<int> PeakSearchMode{0};

// Set by the measurement engine while the photo-sync reference pulses are present in the capture.
inline std::atomic<bool> PhotosyncActive{false};

} // namespace kel
