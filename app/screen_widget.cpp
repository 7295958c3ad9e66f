#include "app/screen_widget.h"

#include <QImage>
#include <QList>
#include <QPainter>

namespace {
class PainterTarget : public CPaintTarget {
public:
    explicit PainterTarget(QPainter& painter) : m_painter(painter) {}

    void DrawFrame(const u8* indices, const RgbQuad* colours, u32 width, u32 height, u32 magnification) override {
        QImage image(indices, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width),
                     QImage::Format_Indexed8);
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i) table[i] = qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
        image.setColorTable(table);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        m_painter.drawImage(QRect(0, 0, static_cast<int>(width * magnification), static_cast<int>(height * magnification)),
                            image);
    }

private:
    QPainter& m_painter;
};
}  // namespace

CScreenWidget::CScreenWidget(CScreenWnd& screen, QWidget* parent) : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_repaintTimer.setInterval(15);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] {
        if (m_repaintWanted.exchange(false)) update();
    });
    m_repaintTimer.start();
    m_screen.AttachView(this);
}

CScreenWidget::~CScreenWidget() { m_screen.AttachView(nullptr); }

void CScreenWidget::PlaceScreen(int left, int top, int width, int height) {
    setGeometry(left, top, width, height);
    update();
}

void CScreenWidget::RequestRepaint() { m_repaintWanted.store(true); }

void CScreenWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PainterTarget target(painter);
    m_screen.Present(&target);
}
