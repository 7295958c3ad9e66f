// The widget that shows the screen: it places itself where the screen says, and paints the
// last presented frame nearest-neighbour at the current magnification.
#pragma once

#include <QTimer>
#include <QWidget>
#include <atomic>

#include "video/screen_wnd.h"

class CScreenWidget : public QWidget, public IScreenView {
    Q_OBJECT
public:
    CScreenWidget(CScreenWnd& screen, QWidget* parent);
    ~CScreenWidget() override;

    void PlaceScreen(int left, int top, int width, int height) override;
    // Called from the emulation thread: the user-interface thread looks for the request at
    // the display's pace and repaints once for all the frames presented meanwhile.
    void RequestRepaint() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CScreenWnd& m_screen;
    std::atomic<bool> m_repaintWanted{false};
    QTimer m_repaintTimer;
};
