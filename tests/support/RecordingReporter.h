#pragma once
// Collects what library code reports to the user, so tests can check the texts. Installed as the
// process-wide reporter for its lifetime.

#include "dsp/ErrorReporter.h"

#include <mutex>
#include <string>
#include <vector>

namespace kel::test {

class RecordingReporter final : public ErrorReporter {
public:
    RecordingReporter() { SetErrorReporter(this); }
    ~RecordingReporter() override { SetErrorReporter(nullptr); }
    RecordingReporter(const RecordingReporter&) = delete;
    RecordingReporter& operator=(const RecordingReporter&) = delete;

    void ShowMessage(const std::string& text) override {
        std::lock_guard lock(mutex_);
        messages.push_back(text);
    }
    // A copy taken under the lock, for tests where other threads may still report.
    std::vector<std::string> Messages() {
        std::lock_guard lock(mutex_);
        return messages;
    }

    // The texts in order; read directly only while no other thread reports.
    std::vector<std::string> messages;

private:
    std::mutex mutex_;
};

} // namespace kel::test
