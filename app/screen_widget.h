// The widget that shows the screen: it places itself where the screen says, and paints the
// last presented frame nearest-neighbour at the current magnification.
#pragma once

#include <QWidget>
#include <atomic>

#include "video/screen_wnd.h"

class CScreenWidget : public QWidget, public IScreenView {
    Q_OBJECT
public:
    CScreenWidget(CScreenWnd& screen, QWidget* parent);
    ~CScreenWidget() override;

    void PlaceScreen(int left, int top, int width, int height) override;
    // Called from the emulation thread for a presented frame: wakes the user-interface
    // thread with a queued call, never waiting for it; while one is pending, further
    // requests are folded into it.
    void RequestRepaint() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CScreenWnd& m_screen;
    std::atomic<bool> m_repaintQueued{false};
};
