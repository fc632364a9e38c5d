#pragma once
// The rainbow scale of the colour-coded views (polar maps, level-compression map, wavelet spectrogram):
// a position 0..1 becomes a light wavelength of 380..650 nm and that wavelength a colour, violet at the
// low end and red at the high end, with dimmed ends and a 0.8 power law. The scale is computed once
// into a 500-entry table so that painting costs one look-up per pixel. No Qt.

#include <array>
#include <cstdint>

namespace kel {

inline constexpr int ColorTableSize = 500;

// Pixels as 32-bit bitmaps take them: 0xAARRGGBB with the alpha byte 0xFF (opaque), so the entries go
// into QImage::Format_RGB32 scan lines unchanged. Built on first use, never changed afterwards.
const std::array<std::uint32_t, ColorTableSize>& ColorTable();

// Entry i = SpectrumColorRGB(i / 499) made opaque. Builds the table ahead of its first use.
void FillColorTable();

// The colour at x (clamped to 0..1; NaN counts as 0) as 0x00RRGGBB.
std::uint32_t SpectrumColorRGB(double x);
// The same colour in pen order: 0x00BBGGRR (red in the low byte).
std::uint32_t SpectrumColor(double x);

// ColorTable[nearest(clamp(x) * 499)], the whole scale (NaN reads entry 0).
std::uint32_t ColorTableAt(double x);
// ColorTable[125 + nearest(clamp(x) * 374)]: blue to red, without the violet end (NaN reads entry 125).
std::uint32_t CompressionMapColor(double x);

} // namespace kel
