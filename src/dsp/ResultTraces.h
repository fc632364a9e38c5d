#pragma once
// The harmonic traces of the distortion analysis (2nd, 3rd, 4th and 5th-or-highest harmonic, in dB on
// the harmonic bin axis). The analysis thread replaces each one whole; the views load the one they
// draw and keep it for as long as they use it.

#include "dsp/DataArray.h"

#include "dsp/AtomicSharedPtr.h"

namespace kel {

inline AtomicSharedPtr<const DataArray> ResultTrace1;
inline AtomicSharedPtr<const DataArray> ResultTrace2;
inline AtomicSharedPtr<const DataArray> ResultTrace3;
inline AtomicSharedPtr<const DataArray> ResultTrace4;

} // namespace kel
