#pragma once
// What the block processing needs to know of the calibration station window.

#include <atomic>

namespace kel {

inline std::atomic<bool> CalStationVisible{false};
inline std::atomic<bool> CalStationOnUutHFPage{false};

inline bool IsCalStationShown() {
    return CalStationVisible.load();
}
// Visible on its "UUT measure HF" page: the capture path then collects the second channel.
inline bool IsCalStationOnUutHF() {
    return IsCalStationShown() && CalStationOnUutHFPage.load();
}

} // namespace kel
