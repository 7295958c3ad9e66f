#include "app/window/full_screen.h"

#include <QDialog>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "app/window/screen_widget.h"

CFullScreen::CFullScreen(QDialog& window, QVBoxLayout& layout, QMenuBar& menuBar, QWidget& client,
                         CScreenWidget& screen)
    : m_window(window), m_layout(layout), m_menuBar(menuBar), m_client(client), m_screen(screen) {}

void CFullScreen::Enter() {
    if (m_active) return;
    m_active = true;
    m_windowPlace = m_window.geometry().topLeft();
    // The menu bar leaves the layout: shown, it lies over the picture instead of moving it.
    m_layout.setMenuBar(nullptr);
    m_menuBar.hide();
    m_layout.setSizeConstraint(QLayout::SetNoConstraint);
    for (QWidget* widget : {static_cast<QWidget*>(&m_window), &m_client}) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    m_screen.SetFillParent(true);
    m_screen.setMouseTracking(true);
    m_screen.installEventFilter(this);
    m_window.setWindowState(m_window.windowState() | Qt::WindowFullScreen);
    if (const QScreen* screen = m_window.screen()) m_window.setGeometry(screen->geometry());
}

void CFullScreen::Leave() {
    if (!m_active) return;
    m_active = false;
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowFullScreen);
    m_screen.removeEventFilter(this);
    m_screen.setMouseTracking(false);
    m_screen.SetFillParent(false);
    m_layout.setMenuBar(&m_menuBar);
    m_menuBar.show();
    m_layout.setSizeConstraint(QLayout::SetFixedSize);
}

void CFullScreen::RestorePlace() {
    m_layout.activate();  // the fixed size now, not at the next layout pass
    m_window.setGeometry(QRect(m_windowPlace, m_window.size()));
}

// The pointer at the top edge brings the menu bar over the picture; away from it, with no
// menu open, the bar goes again.
bool CFullScreen::eventFilter(QObject* watched, QEvent* event) {
    if (m_active && watched == &m_screen && event->type() == QEvent::MouseMove) {
        const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        if (y <= kRevealEdge && !m_menuBar.isVisible()) {
            m_menuBar.setGeometry(0, 0, m_window.width(), m_menuBar.sizeHint().height());
            m_menuBar.raise();
            m_menuBar.show();
        } else if (y > m_menuBar.height() && m_menuBar.isVisible() && !m_menuBar.activeAction()) {
            m_menuBar.hide();
        }
    }
    return QObject::eventFilter(watched, event);
}
