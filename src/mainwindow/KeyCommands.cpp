/*
 * Turns a key press into a command through the key table and the page's context, thins out wheel
 * steps, and times the repeats of held buttons. The two timing classes read their clock on each
 * call and start no timer here, so the caller has to poll Due for repeats to happen.
 */
#include "mainwindow/KeyCommands.h"

#include <algorithm>

namespace kel {

KeyDecision DecideKeyDown(int key, Qt::KeyboardModifiers mods, const KeyContext& c) {
    const auto it =
        std::find_if(kKeyTable.begin(), kKeyTable.end(), [key](const KeyBinding& b) { return b.key == key; });
    if (it == kKeyTable.end()) return {};
    // These commands are settled before the context is looked at, so they also work while editing;
    // Help alone insists on no modifiers.
    switch (it->command) {
    case KeyCommand::ToggleRun:
    case KeyCommand::PlayOff:
    case KeyCommand::PlayOn:
        return {it->command, 0};
    case KeyCommand::Help:
        return mods == Qt::NoModifier ? KeyDecision{KeyCommand::Help, 0} : KeyDecision{};
    default:
        break;
    }
    // Editing counts as not being over a chart: marker keys then do nothing, but ContextMenu can
    // still pass.
    const bool overChart = c.chart != ChartUnder::None && !c.editing;
    const bool markerChart =
        c.chart == ChartUnder::FResp || c.chart == ChartUnder::Spectrum || c.chart == ChartUnder::Dist;
    // Over a chart without markers every later key is dropped, Enter included.
    if (overChart && !markerChart) return {};
    if (it->command == KeyCommand::PlaceMarker || it->command == KeyCommand::ClearMarkers)
        return overChart ? KeyDecision{it->command, it->marker} : KeyDecision{};
    if (it->command == KeyCommand::ContextMenu && c.fRespPageShown && !c.autoIncVisible)
        return {KeyCommand::ContextMenu, 0};
    return {};
}

bool TWheelStep::Step(bool down) {
    // Up and down keep separate times, so a change of direction is not held back.
    std::optional<Clock::TimePoint>& last = down ? lastDown_ : lastUp_;
    const Clock::TimePoint now = clock_.now();
    if (last && now - *last <= kMinGap) return false;
    // Refused steps leave the time alone, so a steady stream still gets through once per gap.
    last = now;
    return true;
}

int AutoRepeatIndex(std::string_view name) {
    const auto it = std::find(kAutoRepeatButtons.begin(), kAutoRepeatButtons.end(), name);
    return it == kAutoRepeatButtons.end() ? -1 : static_cast<int>(it - kAutoRepeatButtons.begin());
}

void TAutoRepeat::Press(int index) {
    if (index < 0 || index >= static_cast<int>(due_.size())) return;
    due_[static_cast<std::size_t>(index)] = clock_.now() + kDelay;
}

void TAutoRepeat::Release(int index) {
    if (index < 0 || index >= static_cast<int>(due_.size())) return;
    due_[static_cast<std::size_t>(index)].reset();
}

bool TAutoRepeat::AnyHeld() const {
    return std::any_of(due_.begin(), due_.end(), [](const auto& d) { return d.has_value(); });
}

std::vector<int> TAutoRepeat::Due() {
    std::vector<int> out;
    const Clock::TimePoint now = clock_.now();
    for (std::size_t i = 0; i < due_.size(); ++i) {
        if (!due_[i] || *due_[i] > now) continue;
        out.push_back(static_cast<int>(i));
        // Counted from now, not from the missed time, so a late poll gives one repeat per button
        // instead of a burst.
        due_[i] = now + kInterval;
    }
    return out;
}

} // namespace kel
