#include "features/WaterfallView.h"

namespace kel {
namespace {

// The registered window type. Program-wide: which window classes exist does not change with the
// measurement session or the main window.
WaterfallWindowFactory& Factory() {
    static WaterfallWindowFactory factory;
    return factory;
}

} // namespace

void RegisterWaterfallWindow(WaterfallWindowFactory factory) {
    Factory() = std::move(factory);
}

bool WaterfallWindowRegistered() {
    return static_cast<bool>(Factory());
}

const WaterfallWindowFactory& WaterfallWindowMaker() {
    return Factory();
}

} // namespace kel
