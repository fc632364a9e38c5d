#pragma once
// The played stimulus arrays (values about +-1), members of the session's StimulusState. Each is built
// aside and published whole; the output path takes one snapshot per buffer, so a rebuild never changes
// an array that is being played.

#include "dsp/DataArray.h"
#include "engine/stimuli/StimulusState.h"

#include <memory>

namespace kel {

using SharedStimulus = std::shared_ptr<const DataArray>;

inline std::size_t StimulusLength(const SharedStimulus& s) {
    return s ? s->size() : 0;
}

} // namespace kel
