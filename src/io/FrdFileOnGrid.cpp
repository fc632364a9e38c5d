// The grid form of the frequency-response writer, apart from the plain reader and writer because it
// needs the interpolator.

#include "io/FrdFile.h"

#include "dsp/Phase.h"
#include "dsp/Spline.h"
#include "io/TextFile.h"

namespace kel {

// Turns a measured curve into file lines on a display grid: the grid is cut to the curve's span,
// magnitude and unwrapped phase are splined onto it, and the shared line formatter makes the text,
// which the saving function then writes.
std::vector<std::string> FRDFileOnGridLines(const DataArray& Freq, const DataArray& Mag,
                                            const DataArray& Phase, const std::vector<std::string>& Header,
                                            const DataArray& Grid, bool RawHeader) {
    if (Freq.size() < 3 || Freq.size() != Mag.size() || Freq.size() != Phase.size()) return {};
    const double lo = Freq.front();
    const double hi = Freq.back();
    // The strict comparisons below keep the end points from appearing twice: a curve from 20 to
    // 20000 with Grid 10, 20, 50, 20000, 30000 gives 20, 50, 20000.
    DataArray grid{lo};
    for (std::size_t i = 0; i + 1 < Grid.size(); ++i)
        if (Grid[i] > lo && Grid[i] < hi) grid.push_back(Grid[i]);
    grid.push_back(hi);

    // Unwrapping works in place, hence the copy. From 179 to -179 degrees the spline then sees 179
    // to 181, not a fall through 0.
    DataArray mag, phase, unwrapped(Phase);
    SplineOnLogAxis(Freq, Mag, grid, mag);
    UnwrapPhaseDeg(unwrapped);
    SplineOnLogAxis(Freq, unwrapped, grid, phase);
    WrapPhaseArrayDeg(phase);

    std::vector<std::string> lines;
    for (const std::string& h : Header) lines.push_back(RawHeader ? h : "\"| " + h);
    std::vector<std::string> data = FRDDataLines(grid, mag, phase, 1);
    lines.insert(lines.end(), data.begin(), data.end());
    return lines;
}

bool SaveFRDFileOnGrid(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase,
                       const std::vector<std::string>& Header, const std::string& FileName,
                       const DataArray& Grid, bool RawHeader) {
    // Checked before building, because the empty list returned for invalid input would otherwise
    // go to the writer as file content.
    if (FileName.empty() || Freq.size() < 3 || Freq.size() != Mag.size() || Freq.size() != Phase.size())
        return false;
    std::string why;
    return WriteTextLinesReplacing(FileName, FRDFileOnGridLines(Freq, Mag, Phase, Header, Grid, RawHeader),
                                   why);
}

} // namespace kel
