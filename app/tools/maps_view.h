// Tools > Maps: one of the two 32 x 32 background maps, drawn with the tile data LCDC
// selects, the visible area and the window's place outlined (tool_pictures.h). Pointing
// at a cell tells its map address, its tile and where it is on the screen.
#pragma once

#include "app/tools/tool_window.h"

class CMapsView : public CToolWindow {
    Q_OBJECT
public:
    explicit CMapsView(QWidget* parent = nullptr);

    void SetMap(int map);    // 0: 0x9800, 1: 0x9C00
    void SetZoom(int zoom);  // 1 to 3
    // The picture as shown, the outlines on it.
    QImage Picture() const;
    QString DescribeAt(QPoint pixel) const override;

protected:
    void Refresh() override;

private:
    PicturePage m_page;  // the choice is the map
    CDrawnFrom m_drawnFrom;
};

// The cell at column x, row y of the map at mapBase.
QString DescribeMapCell(const MachineSnapshot& s, u16 mapBase, int x, int y);
