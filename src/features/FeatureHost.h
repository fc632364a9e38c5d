#pragma once
// What a feature (the curves and the equalizer, the 3-D views, the windows of the engine's subjects)
// may use of the main window: its charts by role, the latest analysis results, the settings file, and a
// place for its menu entries and its windows. The main window implements it and hands it to each feature
// it builds; a feature knows nothing else of the window, so it can be built and tested with any host.
//
// Window thread only (the result store it hands out may be read anywhere).

#include "io/IniFile.h"

#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace kel {

class KChartView;
class ResultStore;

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
    // Pauses the live measurement with the pause button held down (a host without one does nothing).
    virtual void PauseMeasurement() {}
};

} // namespace kel
