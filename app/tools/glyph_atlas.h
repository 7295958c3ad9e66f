// Text in a fixed-width font drawn from the font's printable ASCII glyphs, rendered once
// in each of a few styles (ink on paper): a line is put together by copying glyph cells and
// drawn as one image. The views that redraw their text at every frame (registers, memory)
// then copy pixels instead of laying out and shaping each line again, which costs more than
// all the rest of their work.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringView>
#include <initializer_list>
#include <span>

#include "base/types.h"

class QPainter;

struct GlyphStyle {
    QColor ink, paper;
};

class CGlyphAtlas {
public:
    // The glyphs in each style, at the device's pixel ratio.
    CGlyphAtlas(const QFont& font, std::initializer_list<GlyphStyle> styles, qreal pixelRatio);

    int CellWidth() const { return m_cellWidth; }    // logical pixels
    int CellHeight() const { return m_cellHeight; }  // logical pixels
    qreal PixelRatio() const { return m_ratio; }
    // The text with its top-left corner at (x, y), each character in the style of its
    // place in `styles` (style 0 where that is shorter); a character outside printable
    // ASCII shows as '?'.
    void Draw(QPainter& painter, int x, int y, QStringView text, std::span<const u8> styles = {});

private:
    static constexpr int kFirst = 0x20, kLast = 0x7E, kGlyphs = kLast - kFirst + 1;
    int m_cellWidth, m_cellHeight;      // logical pixels
    int m_deviceWidth, m_deviceHeight;  // device pixels
    int m_styles;
    qreal m_ratio;
    QImage m_glyphs;  // a row of cells per style, kFirst to kLast, in device pixels
    QImage m_line;    // the line being put together, kept from one call to the next
};
