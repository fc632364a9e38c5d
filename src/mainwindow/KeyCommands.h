#pragma once
// The main window's keyboard commands, the wheel step of the frequency-response chart and the repeat
// of held chart buttons, as rules without widgets: the window asks what a key means in its current
// state and does it; the wheel and the repeat read an injected clock.
//
// Window thread only.

#include "engine/Clock.h"

#include <Qt>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace kel {

enum class KeyCommand {
    None,
    ToggleRun,    // Space: pause when running, run when paused (even while typing in an edit)
    Help,         // F1 without modifiers
    PlayOff,      // Esc: stimulus output off
    PlayOn,       // F2: stimulus output on
    PlaceMarker,  // 1..9 over a marker chart: marker n at the cursor
    ClearMarkers, // 0 over a marker chart: asks, then clears all of that chart's markers
    ContextMenu,  // Enter on the frequency-response page: its context menu at the mouse
};

// The key table: which key asks for which command (the digit's marker number for the markers).
struct KeyBinding {
    int key;
    KeyCommand command;
    int marker = 0;
};
inline constexpr std::array<KeyBinding, 16> kKeyTable{{
    {Qt::Key_Space, KeyCommand::ToggleRun},
    {Qt::Key_F1, KeyCommand::Help},
    {Qt::Key_Escape, KeyCommand::PlayOff},
    {Qt::Key_F2, KeyCommand::PlayOn},
    {Qt::Key_1, KeyCommand::PlaceMarker, 1},
    {Qt::Key_2, KeyCommand::PlaceMarker, 2},
    {Qt::Key_3, KeyCommand::PlaceMarker, 3},
    {Qt::Key_4, KeyCommand::PlaceMarker, 4},
    {Qt::Key_5, KeyCommand::PlaceMarker, 5},
    {Qt::Key_6, KeyCommand::PlaceMarker, 6},
    {Qt::Key_7, KeyCommand::PlaceMarker, 7},
    {Qt::Key_8, KeyCommand::PlaceMarker, 8},
    {Qt::Key_9, KeyCommand::PlaceMarker, 9},
    {Qt::Key_0, KeyCommand::ClearMarkers},
    {Qt::Key_Return, KeyCommand::ContextMenu},
    {Qt::Key_Enter, KeyCommand::ContextMenu},
}};

// The chart the mouse is over, as the keys see it.
enum class ChartUnder { None, FResp, Spectrum, Dist, Other };

struct KeyContext {
    bool editing = false; // the focus is in a number edit or a combo box
    ChartUnder chart = ChartUnder::None;
    bool fRespPageShown = false; // the "Frequency Response" page is the current one
    bool autoIncVisible = false; // the auto-numbering dialog is open
};

struct KeyDecision {
    KeyCommand command = KeyCommand::None;
    int marker = 0; // 1..9 for PlaceMarker
};

// What a key press does. Space is taken before anything else; F1 (no modifier), Esc and F2 always
// act; digits act only over a marker chart and not while editing; over any other chart (not editing)
// every later key, Enter included, is ignored.
KeyDecision DecideKeyDown(int key, Qt::KeyboardModifiers mods, const KeyContext& c);

// Mouse wheel over the frequency-response chart: one step of its vertical shift per direction at most
// every 86.4 ms; faster wheel events are dropped.
class TWheelStep {
public:
    static constexpr Clock::Duration kMinGap = std::chrono::microseconds(86400);
    explicit TWheelStep(const Clock& clock) : clock_(clock) {}
    // True when this wheel event is to step the axis (and remembers the time).
    bool Step(bool down);

private:
    const Clock& clock_;
    std::optional<Clock::TimePoint> lastDown_, lastUp_;
};

// The chart buttons that repeat their click while held (any mouse button), in the order a tick
// clicks them.
inline constexpr std::array<std::string_view, 24> kAutoRepeatButtons{
    "sbLateIRRt", "sbLateIRLeft", "sbEarlyIRRt", "sbEarlyIRLt",   "sbExpScope",   "sbComScope",
    "sbSpecUp",   "sbSpecDn",     "sbVDnBR",     "sbVUpBR",       "sbBDUp",       "sbBDDn",
    "sbRT60Rt",   "sbRT60Lt",     "sbETCLeft",   "sbETCRight",    "sbVUpFResp",   "sbVDnFResp",
    "sbScopeLt",  "sbScopeRight", "sbHiFRespRt", "sbHighFRespLt", "sbLowFRespLt", "sbLowFRespRt"};
// Index of a button in that list; -1 for a button that does not repeat.
int AutoRepeatIndex(std::string_view name);

// Held buttons repeat after 300 ms, then every 100 ms.
class TAutoRepeat {
public:
    static constexpr Clock::Duration kDelay = std::chrono::milliseconds(300);
    static constexpr Clock::Duration kInterval = std::chrono::milliseconds(100);
    explicit TAutoRepeat(const Clock& clock) : clock_(clock) {}
    void Press(int index);
    void Release(int index);
    void ReleaseAll() { due_.fill(std::nullopt); }
    bool AnyHeld() const;
    // The held buttons whose repeat is due now, in list order; each is then due again an interval on.
    std::vector<int> Due();

private:
    const Clock& clock_;
    std::array<std::optional<Clock::TimePoint>, kAutoRepeatButtons.size()> due_{};
};

} // namespace kel
