#pragma once
// A stay-on-top window of up to seven lines that any thread can fill (SetMessageBoardLines). The
// text travels as a posted call to the GUI thread; a free flag keeps a second text from overwriting
// one the board has not shown yet.

#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>

class QLabel;

namespace kel {

class TMessageBoard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLines = 7;

    explicit TMessageBoard(int id, QWidget* parent = nullptr);
    ~TMessageBoard() override;

    int ID() const { return id_; }
    int ShowCounter() const { return counter_; }
    QLabel* StaticText(int i) const { return staticText_.at(static_cast<size_t>(i - 1)); } // 1..7
    bool IsShownForThreads() const { return visible_.load(std::memory_order_acquire); }

    // The board's own lines (boards other than the main one).
    void SetBoardLines(const QStringList& lines) { boardLines_ = lines; }

    // The main board's message: show the pending lines (lParam <= 0) or hide (lParam > 0).
    Q_INVOKABLE void ShowMainLines(int lParam);
    // Any board's message: show its own lines (lParam <= 0) or hide.
    Q_INVOKABLE void ShowBoardLines(int lParam);

    // The boards; entry 0 is the main board (ID 0). Created on first use on the GUI thread; the
    // program creates the main board at start so that other threads find it.
    static TMessageBoard* Board(int id);
    static TMessageBoard* ExistingBoard(int id);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Fill(const QStringList& lines, int count, const QString& caption, int lParam);

    int id_;
    int counter_ = 0;
    std::array<QLabel*, kLines> staticText_{};
    QStringList boardLines_;
    std::atomic<bool> visible_{false};
};

// Stores the lines and posts them to the main board, when the board is free; otherwise nothing.
// "CLEAR" as line 1 hides the board. Callable from any thread.
void SetMessageBoardLines(const QString& line1, const QString& line2 = {}, const QString& line3 = {},
                          const QString& line4 = {}, const QString& line5 = {}, const QString& line6 = {},
                          const QString& line7 = {});
// True while a new text is accepted.
bool MessageBoardFree();

} // namespace kel
