// Full screen for the main window. The window drops its fixed size and takes the whole
// geometry of its screen itself, so that it works without a window manager too (a bare X
// server); the screen widget covers it, the picture as large as a whole factor allows,
// centred on black; the menu bar is hidden and comes back over the picture while the
// pointer is at the top edge. Leaving puts the window back exactly where and as it was.
#pragma once

#include <QObject>
#include <QPoint>

class CScreenWidget;
class QDialog;
class QMenuBar;
class QVBoxLayout;
class QWidget;

class CFullScreen : public QObject {
public:
    // The menu bar is the layout's; client is the area below it that holds the screen.
    CFullScreen(QDialog& window, QVBoxLayout& layout, QMenuBar& menuBar, QWidget& client, CScreenWidget& screen);

    bool Active() const { return m_active; }
    void Enter();
    // The window's own layout again; the caller then sizes the client for its
    // magnification and calls RestorePlace.
    void Leave();
    void RestorePlace();

    // The pointer's distance from the top edge, in pixels, that brings the menu bar back.
    static constexpr int kRevealEdge = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog& m_window;
    QVBoxLayout& m_layout;
    QMenuBar& m_menuBar;
    QWidget& m_client;
    CScreenWidget& m_screen;
    bool m_active = false;
    QPoint m_windowPlace;  // where the window's client area was
};
