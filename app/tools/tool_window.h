// What the five developer's views share: a window of its own (non-modal, beside the main
// window), a page that says no cartridge runs, and the view's page, which shows the
// snapshots it is given.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "app/tools/tool_pictures.h"

class CPictureWidget;
class QComboBox;
class QLabel;
class QStackedLayout;

class CToolWindow : public QWidget {
    Q_OBJECT
public:
    CToolWindow(const QString& title, QWidget* parent);

    // The machine between two frames; null: no cartridge runs, the view is empty and says so.
    void ShowSnapshot(const MachineSnapshot* snapshot);
    const MachineSnapshot* Snapshot() const { return m_pSnapshot; }
    void SetColours(const ToolColours& colours);

    // Told when the window is shown or hidden (closed).
    std::function<void(bool shown)> m_shownChanged;

protected:
    // The view's own page, given once by the view's constructor.
    void SetPage(QWidget* page);
    // The page of the picture views, made and set: a choice and the zoom (1x to maxZoom,
    // 2x at first) above the picture, which they draw again, then the legend, if any, and
    // the line that tells what the pointer is over (DescribeAt).
    struct PicturePage {
        QComboBox* choice;
        QComboBox* zoom;
        CPictureWidget* picture;
        QLabel* status;
    };
    PicturePage MakePicturePage(const QString& label, const QStringList& choices, int maxZoom, const QString& legend);
    virtual QString DescribeAt(QPoint) const { return {}; }
    // Draws the current snapshot (never null when called).
    virtual void Refresh() = 0;
    // The snapshot is gone (no cartridge).
    virtual void Cleared() {}

    const ToolColours& Colours() const { return m_colours; }
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QStackedLayout* m_pPages;
    QLabel* m_pEmpty;
    const MachineSnapshot* m_pSnapshot = nullptr;
    ToolColours m_colours;
};

// What a view last drew from, so that it draws again only when that changed: a view
// open beside a running game costs little while the parts it shows stand still.
class CDrawnFrom {
public:
    // True when the parts differ from those of the last call, or after Forget; keeps them.
    bool Changed(std::initializer_list<std::span<const u8>> parts);
    void Forget() { m_bytes.clear(); }

private:
    std::vector<u8> m_bytes, m_scratch;
};

// The bytes of a value, as a part for CDrawnFrom.
template <class T>
std::span<const u8> BytesOf(const T& value) {
    return {reinterpret_cast<const u8*>(&value), sizeof value};
}

// A picture shown 1:1, with what the pointer is over told in picture pixels.
class CPictureWidget : public QWidget {
    Q_OBJECT
public:
    explicit CPictureWidget(QWidget* parent);
    // The picture to draw into, kept from one drawing to the next; Drawn() shows what it holds.
    QImage& Canvas() { return m_picture; }
    void Drawn();
    const QImage& Picture() const { return m_picture; }
    // One-pixel lines drawn over the picture (in its pixels), each in its colour. (Painting
    // again only where they were and are costs more than the whole: each piece of the
    // region goes to the window system on its own.)
    using Overlay = std::vector<std::pair<QRect, QRgb>>;
    void SetOverlay(Overlay overlay);
    // The picture as it is shown, the overlay on it.
    QImage Shown() const;
    // The pointer is over this picture pixel; (-1, -1) when it left.
    std::function<void(QPoint)> m_pointed;

protected:
    QSize sizeHint() const override { return m_picture.size(); }
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage m_picture;
    Overlay m_overlay;
};

// "0x" and the value in `digits` upper-case hexadecimal digits.
QString Hex(int value, int digits);

// The text shown where nothing is pointed at and for a cell: "Point at a tile" and the like.
QLabel* NewStatusLabel(QWidget* parent);
