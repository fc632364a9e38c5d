#pragma once
// USB identifiers of the two measurement microphone models: the maker's vendor id and one product id
// per model (four hexadecimal digits each, as libudev reports them in idVendor/idProduct).
// The simulated rig reports the same values, so device detection finds its virtual microphone.

#include <string_view>

namespace kel {

inline constexpr std::string_view MicUsbVendorId = "4b45";
// The 48 kHz model.
inline constexpr std::string_view Mic48kUsbProductId = "0a48";
// The 96 kHz model.
inline constexpr std::string_view Mic96kUsbProductId = "0a96";

} // namespace kel
