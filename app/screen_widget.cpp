#include "app/screen_widget.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>

namespace {
class PainterTarget : public CPaintTarget {
public:
    // image: kept from one paint to the next, so that a paint allocates nothing; painted:
    // given the frame indices drawn, and drawn set.
    PainterTarget(QPainter& painter, QImage& image, u8* painted, bool& drawn)
        : m_painter(painter), m_image(image), m_painted(painted), m_drawn(drawn) {}

    // The frame through the colour table at its own size, then enlarged by the painter,
    // nearest-neighbour (no smooth transformation is asked for): one pass over the
    // enlarged pixels.
    void DrawFrame(const u8* indices, const RgbQuad* colours, u32 width, u32 height, u32 magnification) override {
        const QSize size(static_cast<int>(width), static_cast<int>(height));
        if (m_image.size() != size) m_image = QImage(size, QImage::Format_RGB32);
        if (m_image.isNull()) return;
        QRgb table[256];
        for (int i = 0; i < 256; ++i) table[i] = qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
        for (u32 y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(static_cast<int>(y)));
            const u8* const row = indices + y * width;
            for (u32 x = 0; x < width; ++x) line[x] = table[row[x]];
        }
        const int m = static_cast<int>(magnification);
        m_painter.drawImage(QRect(0, 0, size.width() * m, size.height() * m), m_image);
        std::memcpy(m_painted, indices, std::min<std::size_t>(std::size_t{width} * height, kFrameBytes));
        m_drawn = true;
    }

private:
    QPainter& m_painter;
    QImage& m_image;
    u8* m_painted;
    bool& m_drawn;
};
}  // namespace

CScreenWidget::CScreenWidget(CScreenWnd& screen, QWidget* parent) : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd >= 0) {
        m_pWakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(m_pWakeNotifier, &QSocketNotifier::activated, this, &CScreenWidget::Woken);
    }
    m_laterTimer.setSingleShot(true);
    m_laterTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_laterTimer, &QTimer::timeout, this, &CScreenWidget::ShowNewFrame);
    m_screen.AttachView(this);
}

CScreenWidget::~CScreenWidget() {
    m_screen.AttachView(nullptr);
    delete m_pWakeNotifier;
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void CScreenWidget::PlaceScreen(int left, int top, int width, int height) {
    setGeometry(left, top, width, height);
    update();
}

void CScreenWidget::RequestRepaint() {
    if (m_repaintQueued.exchange(true)) return;
    if (m_wakeFd >= 0) {
        const u64 one = 1;
        if (write(m_wakeFd, &one, sizeof one) == sizeof one) return;
    }
    // Without the eventfd: a queued call.
    QMetaObject::invokeMethod(this, &CScreenWidget::Woken, Qt::QueuedConnection);
}

void CScreenWidget::Woken() {
    if (m_wakeFd >= 0) {
        u64 count = 0;  // the wake-ups since the last read; one paint for all of them
        if (read(m_wakeFd, &count, sizeof count) < 0) count = 0;
    }
    m_repaintQueued.store(false);
    // Frames faster than any screen shows them (Unlimited, fast-forward) are painted at
    // most every kMinPaintInterval: until then the request stays pending, and the frames
    // presented meanwhile are folded into it.
    const qint64 sincePaint = m_sincePaint.isValid() ? m_sincePaint.nsecsElapsed() : kMinPaintInterval;
    if (sincePaint < kMinPaintInterval) {
        if (!m_laterTimer.isActive()) m_laterTimer.start(static_cast<int>((kMinPaintInterval - sincePaint) / 1000000 + 1));
        return;
    }
    ShowNewFrame();
}

// A frame like the one on screen (a game waiting on a still picture) needs no paint.
void CScreenWidget::ShowNewFrame() {
    if (!m_hasPainted || m_screen.ShownFrameDiffers(m_painted)) update();
}

void CScreenWidget::paintEvent(QPaintEvent*) {
    m_sincePaint.start();
    QPainter painter(this);
    PainterTarget target(painter, m_image, m_painted, m_hasPainted);
    m_screen.Present(&target);
}
