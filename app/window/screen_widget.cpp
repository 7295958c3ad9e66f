#include "app/window/screen_widget.h"

#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstring>

#include "app/controls/thread_wake.h"
#include "app/window/osd.h"
#include "video/screen_layout.h"

namespace {
class PainterTarget : public CPaintTarget {
public:
    // area: the widget's size (logical pixels); fill: full screen, the picture as large as
    // it fits. image: kept from one paint to the next, so that a paint allocates nothing;
    // painted: given the frame indices drawn, and drawn set.
    // placed: where the picture went (logical pixels).
    PainterTarget(QPainter& painter, QSize area, bool fill, QImage& image, u8* painted, bool& drawn, QRectF& placed)
        : m_painter(painter),
          m_area(area),
          m_fill(fill),
          m_image(image),
          m_painted(painted),
          m_drawn(drawn),
          m_placed(placed) {}

    // The frame through the colour table at its own size, then enlarged by the painter,
    // nearest-neighbour (no smooth transformation is asked for): one pass over the
    // enlarged pixels. The place is worked out in device pixels and given to the painter
    // in logical ones, which it multiplies back into the same whole device pixels.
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
        // The device really painted on (the window's backing store, or the image a widget is
        // rendered into), whose ratio may not be the widget's own.
        const QPaintDevice* device = m_painter.paintEngine() ? m_painter.paintEngine()->paintDevice() : nullptr;
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        const int maxFactor = m_fill ? INT_MAX : DevicePixelsPerScreenPixel(magnification, ratio);
        const PicturePlace place =
            PlacePicture(qRound(m_area.width() * ratio), qRound(m_area.height() * ratio), maxFactor);
        const QRectF picture(place.x / ratio, place.y / ratio, place.width / ratio, place.height / ratio);
        // The black around the picture: full screen, or a display scaling it does not fill.
        if (place.width < qRound(m_area.width() * ratio) || place.height < qRound(m_area.height() * ratio))
            m_painter.fillRect(QRectF(QPointF(0, 0), QSizeF(m_area)), Qt::black);
        m_painter.drawImage(picture, m_image);
        m_placed = picture;
        std::memcpy(m_painted, indices, std::min<std::size_t>(std::size_t{width} * height, kFrameBytes));
        m_drawn = true;
    }

private:
    QPainter& m_painter;
    QSize m_area;
    bool m_fill;
    QImage& m_image;
    u8* m_painted;
    bool& m_drawn;
    QRectF& m_placed;
};
}  // namespace

CScreenWidget::CScreenWidget(CScreenWnd& screen, QWidget* parent) : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_pWake = new CWakeUp([this] { Woken(); }, this);
    m_laterTimer.setSingleShot(true);
    m_laterTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_laterTimer, &QTimer::timeout, this, &CScreenWidget::ShowNewFrame);
    m_osdTimer.setSingleShot(true);
    connect(&m_osdTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_screen.AttachView(this);
}

void CScreenWidget::SetOsd(COsd* osd) {
    disconnect(m_osdChanged);
    m_pOsd = osd;
    if (osd) m_osdChanged = connect(osd, &COsd::Changed, this, qOverload<>(&QWidget::update));
    update();
}

CScreenWidget::~CScreenWidget() {
    m_screen.AttachView(nullptr);
    delete m_pWake;
}

void CScreenWidget::PlaceScreen(int left, int top, int width, int height) {
    if (!m_fillParent) setGeometry(left, top, width, height);
    update();
}

void CScreenWidget::SetFillParent(bool fill) {
    if (fill == m_fillParent || !parentWidget()) return;
    m_fillParent = fill;
    if (fill) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    } else {
        parentWidget()->removeEventFilter(this);
        setGeometry(m_screen.Left(), m_screen.Top(), m_screen.Width(), m_screen.Height());
    }
    update();
}

// Filling the parent: its new size is ours.
bool CScreenWidget::eventFilter(QObject* watched, QEvent* event) {
    if (m_fillParent && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CScreenWidget::RequestRepaint() {
    if (m_repaintQueued.exchange(true)) return;
    if (m_pWake->Wake()) return;
    // Without the eventfd: a queued call.
    QMetaObject::invokeMethod(this, &CScreenWidget::Woken, Qt::QueuedConnection);
}

void CScreenWidget::Woken() {
    m_repaintQueued.store(false);
    // Frames faster than any screen shows them (Unlimited, fast-forward) are painted at
    // most every kMinPaintInterval: until then the request stays pending, and the frames
    // presented meanwhile are folded into it.
    const qint64 sincePaint = m_sincePaint.isValid() ? m_sincePaint.nsecsElapsed() : kMinPaintInterval;
    if (sincePaint < kMinPaintInterval) {
        if (!m_laterTimer.isActive())
            m_laterTimer.start(static_cast<int>((kMinPaintInterval - sincePaint) / 1000000 + 1));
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
    QRectF picture;
    PainterTarget target(painter, size(), m_fillParent, m_image, m_painted, m_hasPainted, picture);
    m_screen.Present(&target);
    if (!m_pOsd || picture.isEmpty()) return;
    DrawOsd(painter, picture.toAlignedRect(), m_pOsd->View());
    if (const std::optional<PaceTime> left = m_pOsd->UntilNextExpiry())
        m_osdTimer.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*left).count()) + 1);
}
