/*
 * Sends user-facing messages to one process-wide reporter, or to stderr while none is installed.
 */
#include "dsp/ErrorReporter.h"

#include <atomic>
#include <cstdio>

namespace kel {
namespace {

class StderrReporter final : public ErrorReporter {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "Kelvora: %s\n", text.c_str());
    }
};

StderrReporter gDefaultReporter;
std::atomic<ErrorReporter*> gReporter{nullptr};

} // namespace

void SetErrorReporter(ErrorReporter* reporter) {
    // Release pairs with the acquire in GetErrorReporter, so a thread that sees the pointer also
    // sees the reporter's construction.
    gReporter.store(reporter, std::memory_order_release);
}

ErrorReporter& GetErrorReporter() {
    // Loaded once, so a concurrent reset to null cannot fall between the test and the dereference.
    ErrorReporter* r = gReporter.load(std::memory_order_acquire);
    return r ? *r : gDefaultReporter;
}

void ReportMessage(const std::string& text) {
    GetErrorReporter().ShowMessage(text);
}

} // namespace kel
