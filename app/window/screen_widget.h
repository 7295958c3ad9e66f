// The widget that shows the screen: it places itself where the screen says, and paints the
// last presented frame nearest-neighbour at the current magnification, in whole device
// pixels per screen pixel (app/../video/screen_layout.h), centred on black where the
// display's scaling leaves room. In full screen it fills its parent and the picture takes
// the largest whole factor that fits. The on-screen messages are drawn over the picture
// it paints, never into the frame.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>

#include "video/screen_wnd.h"

class COsd;
class CWakeUp;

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

    // Full screen: the widget covers its parent, whatever the screen's place says; off, it
    // goes back to that place.
    void SetFillParent(bool fill);
    bool FillsParent() const { return m_fillParent; }
    // The on-screen messages to draw over the picture, from now on; null: none. They
    // outlive the widget or are taken away first.
    void SetOsd(COsd* osd);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CScreenWnd& m_screen;
    void Woken();
    void ShowNewFrame();

    // 8 ms: at most about 120 paints a second, twice what screens show; frames at the
    // console's pace (16.7 ms apart) are painted at once.
    static constexpr qint64 kMinPaintInterval = 8'000'000;  // nanoseconds
    QElapsedTimer m_sincePaint;                             // since the last paint
    QTimer m_laterTimer;                                    // the paint of a frame that came too soon after the last

    CWakeUp* m_pWake = nullptr;
    std::atomic<bool> m_repaintQueued{false};
    QImage m_image;                  // the last paint's picture, through the colour table
    u8 m_painted[kFrameBytes] = {};  // the frame indices of the last paint
    bool m_hasPainted = false;       // m_painted holds a frame
    bool m_fillParent = false;
    COsd* m_pOsd = nullptr;
    QMetaObject::Connection m_osdChanged;
    QTimer m_osdTimer;  // the paint once the oldest message shown has run out
};
