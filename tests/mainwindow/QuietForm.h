#pragma once
// A main window for tests that drive it directly: it watches no devices and does not become the engine's
// host, so nothing outside the test reaches it.

#include "engine/session/EngineFacade.h"
#include "mainwindow/EAmain.h"

#include <memory>

namespace kel::test {

inline std::unique_ptr<TEasyAnalyzerForm> MakeQuietForm(EngineFacade& engine) {
    TEasyAnalyzerForm::Options o;
    o.engine = &engine;
    o.watchDevices = false;
    o.installAsHost = false;
    return std::make_unique<TEasyAnalyzerForm>(o);
}

} // namespace kel::test
