/*
 * Draws the tile data as one sheet and tells which tile lies under a picture pixel. The page's
 * palette and zoom boxes hold the settings: SetPalette and SetZoom move them, and Refresh and
 * DescribeAt read them back, so the view keeps no copy.
 */
#include "app/tools/tiles_view.h"

#include <QComboBox>
#include <algorithm>

QString DescribeTile(int tile) {
    const int address = 0x8000 + 16 * tile;
    // From 0x8000 tiles 0 to 255 have numbers 0 to 255; from 0x8800 (tile 0 at 0x9000)
    // tiles 128 to 383 have 128 to 255, then 0 to 127.
    const QString fromLow = tile < 256 ? Hex(tile, 2) : QStringLiteral("none");
    // Tile 300, at 0x92C0, gets 0x2C here; tiles 128 to 255 keep their own number.
    const QString fromHigh = tile >= 128 ? Hex(tile & 0xFF, 2) : QStringLiteral("none");
    return QStringLiteral("Tile %1 at %2: number %3 with tile data at 0x8000, %4 with tile data at 0x8800")
        .arg(tile)
        .arg(Hex(address, 4), fromLow, fromHigh);
}

CTilesView::CTilesView(QWidget* parent)
    : CToolWindow(tr("Tiles"), parent),
      m_page(MakePicturePage(tr("&Palette:"),
                             {tr("Background (BGP)"), tr("Sprite palette 0 (OBP0)"), tr("Sprite palette 1 (OBP1)")}, 4,
                             {})) {
    resize(300, 500);
}

// The index is cast to and from TilePalette, so the labels in the constructor must keep the enum's
// order.
void CTilesView::SetPalette(TilePalette palette) { m_page.choice->setCurrentIndex(static_cast<int>(palette)); }
// Index 0 is zoom 1; a zoom of 9 is held to 4, index 3.
void CTilesView::SetZoom(int zoom) { m_page.zoom->setCurrentIndex(std::clamp(zoom, 1, 4) - 1); }
const QImage& CTilesView::Picture() const { return m_page.picture->Picture(); }

void CTilesView::Refresh() {
    const MachineSnapshot& s = *Snapshot();
    const int palette = m_page.choice->currentIndex(), zoom = m_page.zoom->currentIndex() + 1;
    // Palette and zoom are compared with the memory, so a new choice redraws even when the
    // snapshot is the same.
    if (!m_drawnFrom.Changed({std::span(s.mem + 0x8000, 0x1800), BytesOf(s.bgpShades), BytesOf(s.obp0Shades),
                              BytesOf(s.obp1Shades), BytesOf(s.bgpMatched), BytesOf(palette), BytesOf(zoom),
                              BytesOf(Colours())}))
        return;
    DrawTileSheet(s, static_cast<TilePalette>(palette), Colours(), zoom, m_page.picture->Canvas());
    m_page.picture->Drawn();
}

QString CTilesView::DescribeAt(QPoint pixel) const {
    const int zoom = m_page.zoom->currentIndex() + 1;
    // At zoom 2 pixel (40, 20) is row 1, column 2: tile 18. The right edge needs its own test
    // below, as a pixel beyond it would count as a tile of the next row.
    const int tile = pixel.y() / (8 * zoom) * kSheetColumns + pixel.x() / (8 * zoom);
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= kSheetColumns * 8 * zoom || tile >= kSheetTiles)
        return tr("Point at a tile");
    return DescribeTile(tile);
}
