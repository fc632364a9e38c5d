#pragma once
// A prompter for tests: records every box and answers from a queue (OK when the queue is empty).

#include "widgets/Prompter.h"

#include <deque>
#include <vector>

namespace kel::test {

class RecordingPrompter final : public Prompter {
public:
    RecordingPrompter() { SetPrompter(this); }
    ~RecordingPrompter() override { SetPrompter(nullptr); }

    BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override {
        boxes.push_back(r);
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
};

} // namespace kel::test
