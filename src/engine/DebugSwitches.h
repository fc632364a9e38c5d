#pragma once
// Factory and debug switches of the capture chain and the file writers, set from the main window's
// hidden production entries. All off at start.

#include <atomic>

namespace kel {

// The input high-pass filter of the capture processing is bypassed.
inline std::atomic<bool> HighPassDisabled{false};
// The writers of curve files keep the calibration file's first line as it is.
inline std::atomic<bool> RawHeaderMode{false};
// Debug mode of the photo-sync deconvolution in the analysis pass.
inline std::atomic<bool> PSDeconvDebug{false};

} // namespace kel
