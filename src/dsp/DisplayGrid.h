#pragma once
// The display grid of the live curves and everything designed for it, as one immutable record: the
// fractional-octave grid with its step ratios, the smoothing width with the band-edge ratios and the
// grid smoother designed for it, the ERB axis with its smoother, and the per-point smoothing data.
//
// The window thread rebuilds the grid and designs the smoothers while the analysis thread maps spectra
// onto the grid and smooths them. Each change is made on a copy and published whole; a reader takes one
// snapshot (CurrentGrid) for a pass or a view update and uses it throughout, so it never pairs a new
// grid with an old edge ratio or smoother. Writers are serialised; readers on any thread never block on
// a writer for longer than a pointer copy.

#include "dsp/DataArray.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"

#include <functional>
#include <memory>

namespace kel {

struct DisplayGrid {
    // The fractional-octave display grid, ascending (null until the first MakeOctaveBands).
    SharedArray OctaveFreqs;
    // Spacing in octaves of the last grid built (1/24 until a positive fraction is given).
    double GridOctaveFraction = 1.0 / 24.0;
    // 2^fraction of the last MakeOctaveBands, and its square root.
    double GridStepRatio = 0.0;
    double GridStepRoot = 0.0;
    // A grid point f averages the bins from f / BandEdgeRatio to f * BandEdgeRatio (designed together
    // with GridSmoother).
    double BandEdgeRatio = 1.0;
    double BandEdgeRatioInv = 1.0;
    // The smoothing width in octaves: the one chosen on the page, and the one GridSmoother was last
    // designed for.
    double SmoothOctaves = 0.0;
    // Coefficient set 0, along the fractional-octave grid (null reads as an all-zero record, the state
    // before any design).
    SharedFilter GridSmoother;
    // The 800-point ERB axis (built by MakeERBAxis) and the smoother along it (null as above).
    SharedArray LogFreqs800;
    SharedFilter ERBSmoother;
    // Per-point smoothing data of the live traces (the display axes themselves are the pages' own).
    std::shared_ptr<const TDAArray> SmoothKernels;
};

using GridSnapshot = std::shared_ptr<const DisplayGrid>;

// The published record; never null (the defaults above until the first publication).
GridSnapshot CurrentGrid();

// Publishes a copy of the current record changed by `change` and returns it (one writer at a time, so two
// changes never lose each other).
GridSnapshot UpdateGrid(const std::function<void(DisplayGrid&)>& change);

// The filter a record slot holds; the all-zero record when it holds none.
const TFirstOrderFilter& FilterOf(const SharedFilter& Slot);

} // namespace kel
