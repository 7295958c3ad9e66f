#include "app/tools/maps_view.h"

#include <QComboBox>
#include <algorithm>
#include <utility>

namespace {
// A map position's place on the screen, counted from the screen's top-left corner: an
// 8-pixel cell that begins up to 7 pixels before the screen's edge still shows.
int OnScreen(int mapPosition, int scroll) {
    const int at = (mapPosition - scroll) & 0xFF;
    return at > 248 ? at - 256 : at;
}
}  // namespace

QString DescribeMapCell(const MachineSnapshot& s, u16 mapBase, int x, int y) {
    const int address = mapBase + 32 * y + x;
    const u8 tile = s.mem[address];
    const int sx = OnScreen(8 * x, s.mem[io::SCX]), sy = OnScreen(8 * y, s.mem[io::SCY]);
    const bool shown = sx < 160 && sy < 144;
    QString text = QStringLiteral("Map %1 (column %2, row %3): tile %4 at %5; screen (%6, %7)%8")
                       .arg(Hex(address, 4))
                       .arg(x)
                       .arg(y)
                       .arg(Hex(tile, 2), Hex(BackgroundTileAddress(s, tile), 4))
                       .arg(sx)
                       .arg(sy)
                       .arg(shown ? QString() : QStringLiteral(", not shown"));
    // The window always takes its tiles as the 0x8800 numbering has them.
    const u8 lcdc = s.mem[io::LCDC];
    if ((lcdc & 0xA0) == 0xA0 && mapBase == kMapBases[(lcdc >> 6) & 1]) {
        const int wx = 8 * x + ((s.mem[io::WX] - 7) & 0xFF), wy = 8 * y + s.mem[io::WY];
        text += QStringLiteral("; in the window: tile at %1, screen (%2, %3)%4")
                    .arg(Hex(0x9000 + 16 * static_cast<i8>(tile), 4))
                    .arg(wx)
                    .arg(wy)
                    .arg(wx < 160 && wy < 144 ? QString() : QStringLiteral(", not shown"));
    }
    return text;
}

CMapsView::CMapsView(QWidget* parent)
    : CToolWindow(tr("Maps"), parent),
      m_page(MakePicturePage(tr("&Map:"), {tr("0x9800-0x9BFF"), tr("0x9C00-0x9FFF")}, 3,
                             tr("Red: the visible area (SCX, SCY). Blue: the window (WX, WY)."))) {
    resize(560, 640);
}

void CMapsView::SetMap(int map) { m_page.choice->setCurrentIndex(map ? 1 : 0); }
void CMapsView::SetZoom(int zoom) { m_page.zoom->setCurrentIndex(std::clamp(zoom, 1, 3) - 1); }
QImage CMapsView::Picture() const { return m_page.picture->Shown(); }

// The map is drawn again only when what it is drawn from changed; the outlines follow the
// scroll registers every frame at the cost of the lines they cover.
void CMapsView::Refresh() {
    const MachineSnapshot& s = *Snapshot();
    const int map = m_page.choice->currentIndex(), zoom = m_page.zoom->currentIndex() + 1;
    CPictureWidget& picture = *m_page.picture;
    if (m_drawnFrom.Changed({std::span(s.mem + 0x8000, 0x2000), std::span(s.mem + io::LCDC, 1), BytesOf(s.bgpShades),
                             BytesOf(s.bgpMatched), BytesOf(map), BytesOf(zoom), BytesOf(Colours())})) {
        DrawMap(s, kMapBases[map], Colours(), zoom, picture.Canvas());
        picture.Drawn();
    }
    CPictureWidget::Overlay overlay;
    for (const MapOutline& outline : MapOutlines(s, kMapBases[map]))
        for (const QRect& edge : OutlineEdges(outline, zoom, picture.Picture().size()))
            overlay.emplace_back(edge, outline.colour);
    picture.SetOverlay(std::move(overlay));
}

QString CMapsView::DescribeAt(QPoint pixel) const {
    const int cell = 8 * (m_page.zoom->currentIndex() + 1);
    if (!Snapshot() || pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= 32 * cell || pixel.y() >= 32 * cell)
        return tr("Point at a cell");
    return DescribeMapCell(*Snapshot(), kMapBases[m_page.choice->currentIndex()], pixel.x() / cell, pixel.y() / cell);
}
