#pragma once
// The colours that new overlay curves take in turn: ten blue-green-red values, and the palette that
// walks through them (the main window owns one). Window thread only.

#include <array>
#include <cstdint>

namespace kel {

inline constexpr std::array<std::int32_t, 10> CurveColors{0x000000, 0x4040BF, 0x0000FF, 0x03ADF5, 0x00EAEA,
                                                          0x7FBF00, 0xFF0000, 0xBF00BF, 0x7F7F7F, 0xFFFFFF};
// The last colour is white, invisible on the white chart backgrounds: there it is a light green.
inline constexpr std::int32_t kLastCurveColorOnWhite = 0xA5DBA2;

class TCurvePalette {
public:
    // 0..9: the colour the next overlay curve is offered.
    int CurveColorIndex = 0;
    // The colours in use: CurveColors, the last one chosen for the chart background.
    std::array<std::int32_t, 10> Colors = CurveColors;

    // Colors for white (or the default) chart backgrounds.
    void SetWhiteBackground(bool white);
    // Colors[CurveColorIndex] (blue-green-red).
    std::int32_t CurrentCurveColor() const;
    // Moves to the next colour, back to the first after the tenth.
    void NextCurveColor();
};

} // namespace kel
