#pragma once
// A prompter for tests: records every box and answers from a queue (OK when the queue is empty).

#include "widgets/Prompter.h"

#include <deque>
#include <functional>
#include <vector>

namespace kel::test {

class RecordingPrompter final : public Prompter {
public:
    RecordingPrompter() { SetPrompter(this); }
    ~RecordingPrompter() override { SetPrompter(nullptr); }

    BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override {
        boxes.push_back(r);
        if (onShow) onShow(r);
        if (answers.empty()) return IdOk;
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowTimedMessage(const QString& text, int durationMs, int fontSize) override {
        timed.push_back({text, durationMs, fontSize});
    }

    struct Timed {
        QString text;
        int durationMs;
        int fontSize;
    };
    std::vector<MessageBoxRequest> boxes;
    std::vector<Timed> timed;
    std::deque<BoxAnswer> answers;
    // Runs while a box is "up" (before it is answered): what showing a box does to the window under it.
    std::function<void(const MessageBoxRequest&)> onShow;
};

} // namespace kel::test
