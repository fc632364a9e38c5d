#pragma once
// The hand-over that turns the main window into the waterfall view: the impulse-response frame, the
// tool strip and the overdrive alarm move into the waterfall window, which then stands in for the main
// window; when it closes they move back to where they were and the main window returns at the
// waterfall window's place.
//
// The waterfall window plugs in through RegisterWaterfallWindow (features/WaterfallView.h). While none
// is registered the menu entry that opens the view stays disabled. Window thread only.

#include "features/WaterfallView.h"
#include "mainwindow/Relayout.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QBoxLayout;
class QWidget;

namespace kel {

class TEasyAnalyzerForm;

class TWaterfallHandOver : public QObject {
    Q_OBJECT
public:
    explicit TWaterfallHandOver(TEasyAnalyzerForm& form);
    ~TWaterfallHandOver() override;

    // The "Waterfalls" entry: with the microphone present the next live-view update opens the view.
    void btnWFClick();
    // The live-view update runs this after every pass: it opens the view when one was asked for.
    void ServePending();
    void OpenWaterfallView();
    // The way back, run by the waterfall window when it closes.
    void ReturnFromWaterfallView();
    // The waterfall window's impulse-response choices, followed by the frame it shows.
    void FollowIRChoices(int polarity, bool linear);

    bool WaterfallPending = false;
    SavedBounds Saved;
    WaterfallViewWindow* View() const { return view_.get(); }
    bool ViewOpen() const { return open_; }

private:
    // Where a moved widget came from: its parent, and the box layout and place in it when it had one.
    struct Slot {
        QPointer<QWidget> widget;
        QPointer<QWidget> parent;
        QPointer<QBoxLayout> layout;
        int index = -1;
        int stretch = 0;
        QPoint pos;
    };
    static Slot Remember(QWidget* w);
    static void MoveInto(QWidget* w, QWidget* host);
    static void PutBack(const Slot& s);

    TEasyAnalyzerForm& form_;
    std::unique_ptr<WaterfallViewWindow> view_;
    Slot frame_, strip_, alarm_;
    bool open_ = false;
};

TWaterfallHandOver* InstallWaterfallHandOver(TEasyAnalyzerForm& form);

} // namespace kel
