/*
 * Carries short texts from the calling thread into a window of labels. SetMessageBoardLines claims
 * the free flag, stores the text under a mutex and queues ShowMainLines; that call copies the text
 * on the GUI thread, fills the labels and gives the flag back. Boards enter themselves in a map by
 * ID, which is how other threads find one without creating a widget. Boards with lines of their
 * own share the filling code but use neither the flag nor the pending text.
 */
#include "widgets/MsgBoard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <map>
#include <mutex>

namespace kel {
namespace {

// False from the moment a caller claims the board until its text is in the labels, or until it
// turns out that nothing will be posted.
std::atomic<bool> gMessageBoardFree{true};
std::mutex gLinesMutex;
QStringList gMessageLines; // the pending text, under gLinesMutex
int gMessageLineCount = 1;

std::mutex gBoardsMutex;
std::map<int, TMessageBoard*> gBoards; // under gBoardsMutex; entries remove themselves

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

TMessageBoard::TMessageBoard(int id, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), id_(id) {
    setObjectName(id == 0 ? QStringLiteral("MessageBoard") : QStringLiteral("MessageBoard%1").arg(id));
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < kLines; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StaticText%1").arg(i + 1));
        layout->addWidget(label);
        staticText_[static_cast<size_t>(i)] = label;
    }
    std::lock_guard lock(gBoardsMutex);
    gBoards[id_] = this;
}

TMessageBoard::~TMessageBoard() {
    std::lock_guard lock(gBoardsMutex);
    // A later board with the same ID takes over the map entry, so the entry is erased only while
    // it still points to this board.
    auto it = gBoards.find(id_);
    if (it != gBoards.end() && it->second == this) gBoards.erase(it);
}

TMessageBoard* TMessageBoard::ExistingBoard(int id) {
    std::lock_guard lock(gBoardsMutex);
    auto it = gBoards.find(id);
    return it == gBoards.end() ? nullptr : it->second;
}

TMessageBoard* TMessageBoard::Board(int id) {
    if (TMessageBoard* b = ExistingBoard(id)) return b;
    // Widgets may be created only on the GUI thread, so any other thread gets null when the board
    // does not exist yet.
    if (!OnGuiThread()) return nullptr;
    return new TMessageBoard(id);
}

// The counter in the title also advances when the board is hidden. Labels past count are emptied,
// so a three-line text leaves nothing of a seven-line one before it.
void TMessageBoard::Fill(const QStringList& lines, int count, const QString& caption, int lParam) {
    ++counter_;
    setWindowTitle(caption + QString::number(counter_));
    for (int i = 0; i < kLines; ++i)
        staticText_[static_cast<size_t>(i)]->setText(i < count && i < lines.size() ? lines[i] : QString());
    if (lParam <= 0) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
        raise();
    } else {
        hide();
    }
}

void TMessageBoard::ShowMainLines(int lParam) {
    QStringList lines;
    int count = 1;
    {
        // The text is copied out so that the mutex is not held while the widgets are updated.
        std::lock_guard lock(gLinesMutex);
        lines = gMessageLines;
        count = gMessageLineCount;
    }
    Fill(lines, count, QStringLiteral("Simple  #"), lParam);
    // Released only after Fill: a text that arrives while the labels are being set is dropped, not
    // mixed in.
    gMessageBoardFree.store(true, std::memory_order_release);
}

void TMessageBoard::ShowBoardLines(int lParam) {
    Fill(boardLines_, static_cast<int>(boardLines_.size()), QStringLiteral("MsgBoard ID=%1  #").arg(id_),
         lParam);
}

void TMessageBoard::showEvent(QShowEvent* e) {
    // Mirrors the visibility in an atomic, because other threads must not query the widget itself.
    visible_.store(true, std::memory_order_release);
    QWidget::showEvent(e);
}

void TMessageBoard::hideEvent(QHideEvent* e) {
    visible_.store(false, std::memory_order_release);
    QWidget::hideEvent(e);
}

void TMessageBoard::closeEvent(QCloseEvent* e) {
    // Closing the window restarts the numbering at 1 for the next text; hide() sends no close
    // event, so a "CLEAR" leaves the count running.
    counter_ = 0;
    QWidget::closeEvent(e);
}

void SetMessageBoardLines(const QString& line1, const QString& line2, const QString& line3,
                          const QString& line4, const QString& line5, const QString& line6,
                          const QString& line7) {
    // Only one text may be pending: take the flag atomically, whatever thread calls.
    if (!gMessageBoardFree.exchange(false, std::memory_order_acq_rel)) return;
    const QStringList lines{line1, line2, line3, line4, line5, line6, line7};
    int count = 1;
    for (int i = 1; i < TMessageBoard::kLines; ++i)
        if (!lines[i].isEmpty()) count = i + 1;
    {
        std::lock_guard lock(gLinesMutex);
        gMessageLines = lines;
        gMessageLineCount = count;
    }
    const bool clear = line1 == QLatin1String("CLEAR");
    TMessageBoard* board = OnGuiThread() ? TMessageBoard::Board(0) : TMessageBoard::ExistingBoard(0);
    const bool post = board && (board->IsShownForThreads() || !clear);
    if (!post) {
        // Nothing will show this text (a hidden board needs no clearing), so the board stays free.
        gMessageBoardFree.store(true, std::memory_order_release);
        return;
    }
    // Queued even when the caller is on the GUI thread, so the flag stays taken until the event
    // loop runs; a second text set before then is dropped.
    QMetaObject::invokeMethod(board, "ShowMainLines", Qt::QueuedConnection, Q_ARG(int, clear ? 1 : 0));
}

bool MessageBoardFree() {
    return gMessageBoardFree.load(std::memory_order_acquire);
}

} // namespace kel
