/*
 * Paints a font's glyphs into one image, a row of cells per style, and builds lines of text from
 * it by copying pixels. The constructor does the painting once; Draw picks a cell for each
 * character and its style, copies it scan line by scan line into a reused line image and hands
 * that to the painter in a single call. Painter coordinates are logical, while the copying counts
 * in rounded device pixels.
 */
#include "app/tools/glyph_atlas.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstring>

CGlyphAtlas::CGlyphAtlas(const QFont& font, std::initializer_list<GlyphStyle> styles, qreal pixelRatio)
    : m_styles(static_cast<int>(styles.size())), m_ratio(pixelRatio) {
    const QFontMetrics metrics(font);
    m_cellWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    m_cellHeight = metrics.height();
    m_deviceWidth = static_cast<int>(std::lround(m_cellWidth * m_ratio));
    m_deviceHeight = static_cast<int>(std::lround(m_cellHeight * m_ratio));
    m_glyphs = QImage(m_deviceWidth * kGlyphs, m_deviceHeight * m_styles, QImage::Format_RGB32);
    QPainter painter(&m_glyphs);
    painter.scale(m_ratio, m_ratio);
    painter.setFont(font);
    int row = 0;
    for (const GlyphStyle& style : styles) {
        // Dividing by the ratio undoes the painter's scale, so each row begins on the whole device
        // pixel where Draw looks for it: with a ratio of 1.25 and cells 21 device pixels high, row
        // 1 has its top at 16.8, which scales back to 21.
        const qreal top = row++ * m_deviceHeight / m_ratio;
        painter.fillRect(QRectF(0, top, m_glyphs.width() / m_ratio, m_cellHeight), style.paper);
        painter.setPen(style.ink);
        for (int c = kFirst; c <= kLast; ++c) {
            // Each glyph in its own cell: what reaches past it would mark its neighbours.
            painter.setClipRect(QRectF(m_cellWidth * (c - kFirst), top, m_cellWidth, m_cellHeight));
            painter.drawText(QPointF(m_cellWidth * (c - kFirst), top + metrics.ascent()), QString(QChar(c)));
        }
        painter.setClipping(false);
    }
}

void CGlyphAtlas::Draw(QPainter& painter, int x, int y, QStringView text, std::span<const u8> styles) {
    if (text.isEmpty()) return;
    const int width = m_deviceWidth * static_cast<int>(text.size());
    // The line image is replaced only when it is too narrow; a shorter text fills its left part,
    // and the source rectangle below leaves out the older pixels beyond it.
    if (m_line.width() < width || m_line.height() != m_deviceHeight)
        m_line = QImage(width, m_deviceHeight, QImage::Format_RGB32);
    for (int row = 0; row < m_deviceHeight; ++row) {
        auto* line = reinterpret_cast<QRgb*>(m_line.scanLine(row));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            const int glyph = c >= kFirst && c <= kLast ? c - kFirst : '?' - kFirst;
            const int style = static_cast<std::size_t>(i) < styles.size() && styles[i] < m_styles ? styles[i] : 0;
            const auto* cell = reinterpret_cast<const QRgb*>(m_glyphs.constScanLine(style * m_deviceHeight + row)) +
                               glyph * m_deviceWidth;
            std::memcpy(line, cell, sizeof(QRgb) * static_cast<std::size_t>(m_deviceWidth));
            line += m_deviceWidth;
        }
    }
    painter.drawImage(QRectF(x, y, width / m_ratio, m_cellHeight), m_line, QRectF(0, 0, width, m_deviceHeight));
}
