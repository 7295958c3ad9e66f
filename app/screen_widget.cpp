#include "app/screen_widget.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {
class PainterTarget : public CPaintTarget {
public:
    explicit PainterTarget(QPainter& painter) : m_painter(painter) {}

    // Enlarged here, nearest-neighbour, and drawn 1:1: a large image that the painter
    // scales itself has its lines spread over Qt's thread pool.
    void DrawFrame(const u8* indices, const RgbQuad* colours, u32 width, u32 height, u32 magnification) override {
        const int m = static_cast<int>(magnification);
        QImage image(static_cast<int>(width) * m, static_cast<int>(height) * m, QImage::Format_RGB32);
        if (image.isNull()) return;
        QRgb table[256];
        for (int i = 0; i < 256; ++i) table[i] = qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
        for (u32 y = 0; y < height; ++y) {
            const int top = static_cast<int>(y) * m;
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(top));
            const u8* const row = indices + y * width;
            for (u32 x = 0; x < width; ++x) std::fill_n(line + x * magnification, m, table[row[x]]);
            for (int copy = 1; copy < m; ++copy) std::memcpy(image.scanLine(top + copy), line, image.bytesPerLine());
        }
        m_painter.drawImage(0, 0, image);
    }

private:
    QPainter& m_painter;
};
}  // namespace

CScreenWidget::CScreenWidget(CScreenWnd& screen, QWidget* parent) : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_screen.AttachView(this);
}

CScreenWidget::~CScreenWidget() { m_screen.AttachView(nullptr); }

void CScreenWidget::PlaceScreen(int left, int top, int width, int height) {
    setGeometry(left, top, width, height);
    update();
}

void CScreenWidget::RequestRepaint() {
    if (m_repaintQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_repaintQueued.store(false);
            update();
        },
        Qt::QueuedConnection);
}

void CScreenWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PainterTarget target(painter);
    m_screen.Present(&target);
}
