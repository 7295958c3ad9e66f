// The widget that shows the screen: it places itself where the screen says, and paints the
// last presented frame nearest-neighbour at the current magnification.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>

#include "video/screen_wnd.h"

class QSocketNotifier;

class CScreenWidget : public QWidget, public IScreenView {
    Q_OBJECT
public:
    CScreenWidget(CScreenWnd& screen, QWidget* parent);
    ~CScreenWidget() override;

    void PlaceScreen(int left, int top, int width, int height) override;
    // Called from the emulation thread for a presented frame: wakes the user-interface
    // thread, never waiting for it; while a wake-up is pending, further requests are folded
    // into it.
    void RequestRepaint() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CScreenWnd& m_screen;
    void Woken();
    void ShowNewFrame();

    // 8 ms: at most about 120 paints a second, twice what screens show; frames at the
    // console's pace (16.7 ms apart) are painted at once.
    static constexpr qint64 kMinPaintInterval = 8'000'000;  // nanoseconds
    QElapsedTimer m_sincePaint;  // since the last paint
    QTimer m_laterTimer;         // the paint of a frame that came too soon after the last

    // The wake-up is an eventfd the user-interface thread watches: the emulation thread
    // only writes to it and so never touches Qt, whose event queue's locks the thread
    // sanitizer cannot see.
    int m_wakeFd = -1;
    QSocketNotifier* m_pWakeNotifier = nullptr;
    std::atomic<bool> m_repaintQueued{false};
    QImage m_image;                  // the last paint's picture, through the colour table
    u8 m_painted[kFrameBytes] = {};  // the frame indices of the last paint
    bool m_hasPainted = false;       // m_painted holds a frame
};
