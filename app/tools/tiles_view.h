// Tools > Tiles: the 384 tiles of 0x8000-0x97FF, 16 a row, in the background palette or
// either sprite palette, magnified (2x at first). Pointing at a tile tells its place in
// the sheet, the number each tile-data area gives it and its address.
#pragma once

#include "app/tools/tool_window.h"

class CTilesView : public CToolWindow {
    Q_OBJECT
public:
    explicit CTilesView(QWidget* parent = nullptr);

    void SetPalette(TilePalette palette);
    void SetZoom(int zoom);  // 1 to 4
    const QImage& Picture() const;
    // What pointing at this picture pixel shows.
    QString DescribeAt(QPoint pixel) const override;

protected:
    void Refresh() override;

private:
    PicturePage m_page;  // the choice is the palette
    CDrawnFrom m_drawnFrom;
};

// "Tile 129 at 0x8810: number 0x81 with tile data at 0x8000, 0x81 with tile data at 0x8800".
QString DescribeTile(int tile);
