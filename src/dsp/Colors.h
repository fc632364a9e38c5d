#pragma once
// Colours are stored as blue-green-red integers ($00BBGGRR), as in the settings and curve files.

#include <cstdint>

namespace kel {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb RgbFromBgr(std::int32_t bgr) {
    return Rgb{static_cast<std::uint8_t>(bgr & 0xFF), static_cast<std::uint8_t>((bgr >> 8) & 0xFF),
               static_cast<std::uint8_t>((bgr >> 16) & 0xFF)};
}

constexpr std::int32_t BgrFromRgb(Rgb c) {
    return static_cast<std::int32_t>(c.r) | (static_cast<std::int32_t>(c.g) << 8) |
           (static_cast<std::int32_t>(c.b) << 16);
}

// $RRGGBB (as Qt's QRgb without alpha) from a BGR integer, and back.
constexpr std::uint32_t RgbHexFromBgr(std::int32_t bgr) {
    const Rgb c = RgbFromBgr(bgr);
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.b};
}
constexpr std::int32_t BgrFromRgbHex(std::uint32_t rgb) {
    return BgrFromRgb(Rgb{static_cast<std::uint8_t>((rgb >> 16) & 0xFF),
                          static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                          static_cast<std::uint8_t>(rgb & 0xFF)});
}

} // namespace kel
