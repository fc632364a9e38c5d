#pragma once
// What a feature (the curves and the equalizer, the 3-D views, the windows of the engine's subjects)
// may use of the main window: its charts by role, the latest analysis results, the settings file, and a
// place for its menu entries and its windows. The main window implements it and hands it to each feature
// it builds; a feature knows nothing else of the window, so it can be built and tested with any host.
//
// Window thread only (the result store it hands out may be read anywhere).

#include "dsp/DataArray.h"
#include "engine/EngineHost.h"
#include "io/IniFile.h"

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace kel {

class KChartView;
class ResultStore;
struct PassResult;

// The charts of the live pages by what they show.
enum class ChartRole {
    FrequencyResponse, // "Frequency Response": magnitude and phase
    ImpulseResponse,   // its impulse response
    Spectrum,          // "SPL/Spectrum"
    Scope,             // "Oscilloscope"
    Distortion,        // "H.Distortion"
    EnergyTime,        // "Reverb/ETC"
    BassDecay,         // "Bass Decay": the decay lines
    BassImpulse,       // its impulse response
    BassResponse,      // its frequency response
};
inline constexpr int kChartRoleCount = 9;

// The menus of the main window that take a feature's entries.
enum class MenuRole { File, Curves, Math, Plot3D, AddedETC, AddedBass, Config, Help };
inline constexpr int kMenuRoleCount = 8;

// What the main window hands to a feature at the end of every live update.
struct LiveUpdateInfo {
    // The pass's published result (null when there was none) and whether the views drew it (not while
    // closing or paused, nor for a pass of another mode than the page shown).
    std::shared_ptr<const PassResult> Result;
    bool Drawn = false;
    int MeasMode = -1; // the mode of the page shown
    // The frequency-response pass found a usable impulse (false for other modes).
    bool ImpulseFound = false;
    // The frequency-response page's live curve as this update assembled it (Hz, dB, degrees); null
    // when the update drew no frequency response, empty while a waterfall is open.
    const DataArray* FRLiveFreqs = nullptr;
    const DataArray* FRLiveMag = nullptr;
    const DataArray* FRLivePhase = nullptr;
};

class FeatureHost {
public:
    virtual ~FeatureHost() = default;

    // The chart of a role; null when the window has none.
    virtual KChartView* Chart(ChartRole role) const = 0;
    // The store the analysis passes publish to.
    virtual const ResultStore& Results() const = 0;
    // "Kelvora.ini" (its path is empty when the public data folder is unknown).
    virtual IniFile Settings() const = 0;
    // A new entry at the end of a menu that calls onTrigger when chosen; the menu owns it. Null when
    // the window has no such menu.
    virtual QAction* AddMenuAction(MenuRole menu, const QString& caption,
                                   std::function<void()> onTrigger) = 0;
    // Takes a feature's window into the main window's care: a top-level child of the main window,
    // destroyed with it.
    virtual void AddWindow(QWidget* window) = 0;
    // The seams below do nothing in a host without a live measurement (a test host of a curve command).
    // Runs handler for every message of that kind the engine posts, after the window's own handling;
    // several features may listen to one kind (in the order they asked).
    virtual void OnEngineMessage(EngineEvent, std::function<void(const EngineMessage&)>) {}
    // Runs handler at the end of every live update, after the views were drawn.
    virtual void OnLiveUpdate(std::function<void(const LiveUpdateInfo&)>) {}
    // Puts the measurement into run (true) or pause (false) as the window's run and pause buttons do.
    virtual void SetRunning(bool) {}
    // The measurement is running (the window's run button is down).
    virtual bool Running() const { return true; }
    // Holds the result on show (true) or lets it go: while held, passes are neither analysed nor drawn,
    // as while paused, whatever the run state. A set-up that must run the output keeps a paused result
    // this way, so that a cancel gives it back.
    virtual void HoldShownResult(bool /*hold*/) {}
    // The play switch held play off (true) or let it go: the window's run and pause state follows, as
    // its buttons show it, without a further sync of the play switch.
    virtual void FollowPlayPaused(bool /*paused*/) {}
    // For a feature window that stands in for the main window: a key pressed there goes to the main
    // window's key handler (true when it used the key), and its "Help" and "About" are the main window's.
    virtual bool MainKeyDown(int /*key*/, Qt::KeyboardModifiers /*modifiers*/) { return false; }
    virtual void ShowHelp() {}
    virtual void ShowAbout() {}
};

} // namespace kel
