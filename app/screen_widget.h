// The widget that shows the screen: it places itself where the screen says, and paints the
// last presented frame nearest-neighbour at the current magnification.
#pragma once

#include <QWidget>

#include "video/screen_wnd.h"

class CScreenWidget : public QWidget, public IScreenView {
    Q_OBJECT
public:
    CScreenWidget(CScreenWnd& screen, QWidget* parent);
    ~CScreenWidget() override;

    void PlaceScreen(int left, int top, int width, int height) override;
    // Called from the emulation thread: queues an update on the user-interface thread.
    void RequestRepaint() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CScreenWnd& m_screen;
};
