/*
 * Shows machine snapshots in separate tool windows. ShowSnapshot stores the snapshot, flips the
 * stacked layout between the empty page and the view's page, and hands over to the derived view's
 * Refresh or Cleared. New colours, or another choice or zoom, run Refresh again while a snapshot
 * is set. The picture widget paints its canvas with the overlay on top, and pointer moves travel
 * back through m_pointed to DescribeAt and the status line.
 */
#include "app/tools/tool_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <utility>

CToolWindow::CToolWindow(const QString& title, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(title);
    m_pPages = new QStackedLayout(this);
    m_pEmpty = new QLabel(tr("No cartridge is running."), this);
    m_pEmpty->setAlignment(Qt::AlignCenter);
    m_pEmpty->setMinimumSize(240, 120);
    m_pPages->addWidget(m_pEmpty);
    m_colours = OriginalColours();
}

// The page must land at index 1, behind the empty page the constructor adds, because ShowSnapshot
// switches between 0 and 1; a second page would get index 2 and not be shown.
void CToolWindow::SetPage(QWidget* page) { m_pPages->addWidget(page); }

CToolWindow::PicturePage CToolWindow::MakePicturePage(const QString& label, const QStringList& choices, int maxZoom,
                                                      const QString& legend) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    PicturePage parts{new QComboBox(page), new QComboBox(page), nullptr, nullptr};
    parts.choice->addItems(choices);
    for (int zoom = 1; zoom <= maxZoom; ++zoom) parts.zoom->addItem(QStringLiteral("%1x").arg(zoom));
    // Index 1 is 2x. It is set before the signals are connected, so it starts no Refresh while the
    // view is still being built.
    parts.zoom->setCurrentIndex(1);
    auto* choiceLabel = new QLabel(label, page);
    choiceLabel->setBuddy(parts.choice);
    auto* zoomLabel = new QLabel(tr("&Zoom:"), page);
    zoomLabel->setBuddy(parts.zoom);
    for (QWidget* widget : {static_cast<QWidget*>(choiceLabel), static_cast<QWidget*>(parts.choice),
                            static_cast<QWidget*>(zoomLabel), static_cast<QWidget*>(parts.zoom)})
        row->addWidget(widget);
    row->addStretch();
    layout->addLayout(row);
    auto* scroll = new QScrollArea(page);
    parts.picture = new CPictureWidget(scroll);
    scroll->setWidget(parts.picture);
    scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(scroll, 1);
    if (!legend.isEmpty()) layout->addWidget(new QLabel(legend, page));
    parts.status = NewStatusLabel(page);
    layout->addWidget(parts.status);
    SetPage(page);
    for (QComboBox* box : {parts.choice, parts.zoom})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (m_pSnapshot) Refresh();
        });
    // The status label is captured by value, since parts is a local copy that is gone once this
    // returns.
    parts.picture->m_pointed = [this, status = parts.status](QPoint pixel) { status->setText(DescribeAt(pixel)); };
    return parts;
}

void CToolWindow::ShowSnapshot(const MachineSnapshot* snapshot) {
    // Set before Refresh, which needs the snapshot in place. The pointer is borrowed: its owner
    // must keep it valid until the next call replaces it.
    m_pSnapshot = snapshot;
    m_pPages->setCurrentIndex(snapshot ? 1 : 0);
    if (snapshot)
        Refresh();
    else
        Cleared();
}

void CToolWindow::SetColours(const ToolColours& colours) {
    if (colours == m_colours) return;
    m_colours = colours;
    if (m_pSnapshot) Refresh();
}

void CToolWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shownChanged) m_shownChanged(true);
}

void CToolWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_shownChanged) m_shownChanged(false);
}

// Joins the parts into one run of bytes and compares that with the last one, so boundaries between
// parts do not count: {1, 2}, {3} equals {1}, {2, 3}. The swap keeps both buffers' memory for
// reuse by later calls.
bool CDrawnFrom::Changed(std::initializer_list<std::span<const u8>> parts) {
    m_scratch.clear();
    for (const std::span<const u8> part : parts) m_scratch.insert(m_scratch.end(), part.begin(), part.end());
    if (m_scratch == m_bytes) return false;
    m_bytes.swap(m_scratch);
    return true;
}

CPictureWidget::CPictureWidget(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CPictureWidget::Drawn() {
    // The scroll area takes its range from this widget's size, so the widget follows the image; a
    // redraw at the same size only repaints.
    if (m_picture.size() != size()) {
        setFixedSize(m_picture.size());
        updateGeometry();
    }
    update();
}

void CPictureWidget::SetOverlay(Overlay overlay) {
    if (overlay == m_overlay) return;
    m_overlay = std::move(overlay);
    update();
}

QImage CPictureWidget::Shown() const {
    // The lines go onto a copy, so m_picture stays free of them and a later overlay leaves no old
    // lines behind.
    QImage shown = m_picture.copy();
    QPainter painter(&shown);
    for (const auto& [line, colour] : m_overlay) painter.fillRect(line, QColor::fromRgb(colour));
    return shown;
}

void CPictureWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);  // clipped to the region painted
    for (const auto& [line, colour] : m_overlay)
        if (line.intersects(event->rect())) painter.fillRect(line, QColor::fromRgb(colour));
}

void CPictureWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Rounding can step off the edge: in a picture 160 wide, 159.6 becomes 160, past the last
    // pixel 159, and is told as (-1, -1), just like leaving.
    if (m_pointed) m_pointed(m_picture.rect().contains(at) ? at : QPoint(-1, -1));
}

void CPictureWidget::leaveEvent(QEvent*) {
    if (m_pointed) m_pointed(QPoint(-1, -1));
}

QLabel* NewStatusLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(360);
    return label;
}

QString Hex(int value, int digits) {
    // The prefix is added after toUpper, so its x stays small. Short values are padded and long
    // ones are not cut: Hex(10, 4) gives 0x000A, Hex(291, 2) gives 0x123.
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}
