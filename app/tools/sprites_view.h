// Tools > Sprites: the 40 entries of the sprite table (0xFE00-0xFE9F), each drawn at its
// size (8 x 8 or 8 x 16 by LCDC) in its palette with its flips, and its Y, X, tile and
// flags as text. Entries the console would leave out on some line (more than 10 on it)
// are marked, and so are those this machine does not draw at all.
#pragma once

#include "app/tools/tool_window.h"

class QLabel;
class QTableWidget;

class CSpritesView : public CToolWindow {
    Q_OBJECT
public:
    explicit CSpritesView(QWidget* parent = nullptr);

    const QImage& Picture() const;
    // Entry i's row of the table, its cells joined by " | ".
    QString EntryText(int i) const;
    QString DescribeAt(QPoint pixel) const override;

protected:
    void Refresh() override;

private:
    static constexpr int kZoom = 3;
    CPictureWidget* m_pPicture;
    QTableWidget* m_pTable;
    QLabel* m_pStatus;
    CDrawnFrom m_drawnFrom;
};

// "0x70: OBP1, X flip, Y flip" and the like.
QString SpriteFlagsText(u8 attributes);
