/*
 * Draws tiles, maps and sprites from a snapshot's memory into images, and works out the map
 * outlines and the sprites past the line limit. The drawing functions look up their colours,
 * decode tile rows with TileRowColours and write through a CCanvas, which does the magnifying.
 * They keep no state between calls, so a picture depends on the arguments alone. Outlines are not
 * drawn into the map: MapOutlines gives areas in map pixels, and OutlineEdges turns each into thin
 * rectangles at the picture's size.
 */
#include "app/tools/tool_pictures.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr u16 kUnsignedTileData = 0x8000;
constexpr u16 kSignedTileData = 0x9000;  // tile 0 of the numbering LCDC bit 4 clear gives

// A picture being drawn, `zoom` pixels a picture pixel, written straight into its bits (an
// image's scanLine() looks at its sharing each time; this picture is drawn by one owner).
class CCanvas {
public:
    // Over `image`, made anew only when it is not of the size (so that a view's picture is
    // drawn again in place, frame after frame).
    CCanvas(QImage& image, int width, int height, int zoom)
        : m_image(Sized(image, width * zoom, height * zoom)),
          m_bits(reinterpret_cast<QRgb*>(m_image.bits())),
          m_stride(static_cast<int>(m_image.bytesPerLine() / sizeof(QRgb))),
          m_zoom(zoom) {}

    // Row y of `width` picture pixels, each widened to zoom pixels and the row repeated
    // zoom times.
    void Row(int y, const QRgb* pixels, int width) {
        QRgb* const first = m_bits + static_cast<qsizetype>(y) * m_zoom * m_stride;
        QRgb* out = first;
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < m_zoom; ++i) *out++ = pixels[x];
        for (int i = 1; i < m_zoom; ++i)
            std::copy(first, first + width * m_zoom, first + static_cast<qsizetype>(i) * m_stride);
    }
    // The zoom x zoom block of picture pixel (x, y).
    void Put(int x, int y, QRgb colour) {
        // Neither this nor Row checks bounds: the caller must keep within the size given to the
        // constructor.
        for (int dy = 0; dy < m_zoom; ++dy) {
            QRgb* const line = m_bits + static_cast<qsizetype>(y * m_zoom + dy) * m_stride + x * m_zoom;
            std::fill(line, line + m_zoom, colour);
        }
    }

private:
    // The format is compared too, because the bits are written as 32-bit QRgb. A new image starts
    // with undefined contents and a kept one with the last picture, so each drawing function has
    // to cover every pixel.
    static QImage& Sized(QImage& image, int width, int height) {
        if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB32)
            image = QImage(width, height, QImage::Format_RGB32);
        return image;
    }

    // Members are initialised in the order declared here, so the image has its final size before
    // its bits and stride are read. Replacing the image afterwards would leave m_bits dangling.
    QImage& m_image;
    QRgb* m_bits;
    // In pixels, not bytes, to suit arithmetic on m_bits.
    int m_stride;
    int m_zoom;
};

// The colour number (0 to 3) goes through the palette to a shade first: shade 3 is index 3 when
// BGP matched and 15 when not.
QRgb BackgroundColour(const MachineSnapshot& s, const ToolColours& colours, u8 colour) {
    return colours[(s.bgpMatched ? 0 : 12) + s.bgpShades[colour]];
}

QRgb SpriteColour(const std::array<u8, 4>& shades, const ToolColours& colours, u8 colour) {
    return colours[12 + shades[colour]];
}

// The window's first screen column, or -1 when no window shows (LCDC bits 7 and 5, WY
// above 144, WX - 7 below 160, as the line renderer has it).
int WindowColumn(const MachineSnapshot& s) {
    const u8 lcdc = s.mem[io::LCDC];
    // WX 7 is column 0. A smaller WX wraps round, 3 giving 252, and so fails the test against 160
    // below.
    const int column = (s.mem[io::WX] - 7) & 0xFF;
    if ((lcdc & 0xA0) != 0xA0 || s.mem[io::WY] >= 144 || column >= 160) return -1;
    return column;
}
}  // namespace

// Reads 16 entries, so the table must have at least that many.
ToolColours ColoursOf(const RgbQuad* colorTable) {
    ToolColours colours;
    for (int i = 0; i < 16; ++i) colours[i] = qRgb(colorTable[i].rgbRed, colorTable[i].rgbGreen, colorTable[i].rgbBlue);
    return colours;
}

const ToolColours& OriginalColours() {
    // Built on the first call and kept; the colours are copied out before the temporary screen
    // object goes.
    static const ToolColours colours = [] {
        CScreenWnd screen;
        screen.BuildColorTable();
        return ColoursOf(screen.m_colorTable);
    }();
    return colours;
}

// Bit 7 - n of a byte in byte n of a word: one bitplane's share of a row's colour numbers.
constexpr std::array<u64, 256> kSpreadBits = [] {
    std::array<u64, 256> spread{};
    for (int byte = 0; byte < 256; ++byte)
        for (int n = 0; n < 8; ++n) spread[byte] |= u64{(byte >> (7 - n)) & 1u} << (8 * n);
    return spread;
}();

std::array<u8, 8> TileRowColours(u8 low, u8 high) {
    // Each byte of a spread word is 0 or 1, so the shift makes the high plane count 2 without
    // spilling into the next pixel. Low 0xC0 with high 0x80 gives 3, 1 and then zeros.
    const u64 colours = kSpreadBits[low] | kSpreadBits[high] << 1;
    std::array<u8, 8> row;
    std::memcpy(row.data(), &colours, sizeof row);  // byte n is pixel n (little-endian)
    return row;
}

u16 BackgroundTileAddress(const MachineSnapshot& s, u8 tile) {
    if (s.mem[io::LCDC] & 0x10) return static_cast<u16>(kUnsignedTileData + 16 * tile);
    // The number is taken as signed: 0x80 is -128 and gives 0x8800, 0x7F gives 0x97F0.
    return static_cast<u16>(kSignedTileData + 16 * static_cast<i8>(tile));
}

void DrawTileSheet(const MachineSnapshot& s, TilePalette palette, const ToolColours& colours, int zoom,
                   QImage& picture) {
    constexpr int kWidth = kSheetColumns * 8, kHeight = kSheetTiles / kSheetColumns * 8;
    std::array<QRgb, 4> shades;
    // The four colours are looked up once, before the pixel loops.
    for (u8 c = 0; c < 4; ++c)
        shades[c] = palette == TilePalette::Bgp    ? BackgroundColour(s, colours, c)
                    : palette == TilePalette::Obp0 ? SpriteColour(s.obp0Shades, colours, c)
                                                   : SpriteColour(s.obp1Shades, colours, c);
    CCanvas canvas(picture, kWidth, kHeight, zoom);
    std::array<QRgb, kWidth> line;
    for (int y = 0; y < kHeight; ++y) {
        for (int column = 0; column < kSheetColumns; ++column) {
            // Sixteen bytes a tile and two a row: y 9 in column 2 is row 1 of tile 18, at 0x8122.
            const u16 row = static_cast<u16>(kUnsignedTileData + 16 * (y / 8 * kSheetColumns + column) + 2 * (y % 8));
            const std::array<u8, 8> pixels = TileRowColours(s.mem[row], s.mem[row + 1]);
            for (int n = 0; n < 8; ++n) line[8 * column + n] = shades[pixels[n]];
        }
        canvas.Row(y, line.data(), kWidth);
    }
}

void DrawMap(const MachineSnapshot& s, u16 mapBase, const ToolColours& colours, int zoom, QImage& picture) {
    std::array<QRgb, 4> shades;
    for (u8 c = 0; c < 4; ++c) shades[c] = BackgroundColour(s, colours, c);
    CCanvas canvas(picture, 256, 256, zoom);
    std::array<QRgb, 256> line;
    for (int y = 0; y < 256; ++y) {
        for (int column = 0; column < 32; ++column) {
            // One map byte for each 8 x 8 square: y 17 in column 3 reads the byte 67 past the
            // base, then row 1 of the tile it names.
            const u16 row =
                static_cast<u16>(BackgroundTileAddress(s, s.mem[mapBase + 32 * (y / 8) + column]) + 2 * (y % 8));
            const std::array<u8, 8> pixels = TileRowColours(s.mem[row], s.mem[row + 1]);
            for (int n = 0; n < 8; ++n) line[8 * column + n] = shades[pixels[n]];
        }
        canvas.Row(y, line.data(), 256);
    }
}

std::vector<MapOutline> MapOutlines(const MachineSnapshot& s, u16 mapBase) {
    std::vector<MapOutline> outlines;
    const u8 lcdc = s.mem[io::LCDC];
    const int scx = s.mem[io::SCX], scy = s.mem[io::SCY], wy = s.mem[io::WY];
    const int window = WindowColumn(s);
    // LCDC bit 6 picks the window's map and bit 3 the background's. Both may pick the same one,
    // which then gets the outlines of both cases. The window is read from its map's corner: column
    // 40 and WY 100 leave 120 x 44 of it showing.
    if (mapBase == kMapBases[(lcdc >> 6) & 1] && window >= 0)
        outlines.push_back({0, 0, 160 - window, 144 - wy, kWindowOutline});
    if (mapBase == kMapBases[(lcdc >> 3) & 1]) {
        // These positions may run past 255; OutlineEdges wraps them.
        if (window >= 0) outlines.push_back({scx + window, scy + wy, 160 - window, 144 - wy, kWindowOutline});
        outlines.push_back({scx, scy, 160, 144, kViewportOutline});
    }
    return outlines;
}

// `size` must be the whole map at this zoom, since the edges wrap at its borders.
std::vector<QRect> OutlineEdges(const MapOutline& outline, int zoom, QSize size) {
    std::vector<QRect> edges;
    // A run of `length` pixels from `from` along an axis of `extent`, wrapped: one or two pieces.
    const auto pieces = [](int from, int length, int extent) {
        // The second remainder brings a negative start into range.
        from = ((from % extent) + extent) % extent;
        // A run of 160 from 200 in 256 becomes 56 at 200 and 104 at 0. The length must not exceed
        // the extent, as there is at most one wrap.
        std::vector<std::pair<int, int>> runs{{from, std::min(length, extent - from)}};
        if (length > extent - from) runs.push_back({0, length - (extent - from)});
        return runs;
    };
    const int left = outline.x * zoom, top = outline.y * zoom;
    const int width = outline.width * zoom, height = outline.height * zoom;
    for (const int y : {top, top + height - 1})
        for (const auto& [x, length] : pieces(left, width, size.width()))
            edges.emplace_back(x, ((y % size.height()) + size.height()) % size.height(), length, 1);
    for (const int x : {left, left + width - 1})
        for (const auto& [y, length] : pieces(top, height, size.height()))
            edges.emplace_back(((x % size.width()) + size.width()) % size.width(), y, 1, length);
    return edges;
}

bool SpriteNotDrawn(const u8* entry) { return entry[0] == 0 || entry[0] >= 160 || entry[1] < 8 || entry[1] > 152; }

std::array<SpriteLines, 40> SpritesPastTheLimit(const MachineSnapshot& s) {
    std::array<SpriteLines, 40> past{};
    const int height = (s.mem[io::LCDC] & 0x04) ? 16 : 8;
    for (int line = 0; line < 144; ++line) {
        int onLine = 0;
        for (int i = 0; i < 40; ++i) {
            const int top = s.mem[0xFE00 + 4 * i] - 16;
            // The order of the tests matters: onLine goes up only for an entry that covers the
            // line, so the eleventh of them is the first to get past. X is not looked at, so
            // entries off to the side count as well.
            if (line < top || line >= top + height || ++onLine <= kSpritesPerLine) continue;
            if (past[i].overFirst < 0) past[i].overFirst = line;
            past[i].overLast = line;
        }
    }
    return past;
}

void DrawSpriteSheet(const MachineSnapshot& s, const ToolColours& colours, int zoom, QImage& picture) {
    CCanvas canvas(picture, kSpriteColumns * kSpriteCellWidth, 40 / kSpriteColumns * kSpriteCellHeight, zoom);
    const int height = (s.mem[io::LCDC] & 0x04) ? 16 : 8;
    const std::array<SpriteLines, 40> past = SpritesPastTheLimit(s);
    for (int i = 0; i < 40; ++i) {
        const u8* const entry = s.mem + 0xFE00 + 4 * i;
        // Entry 10 is column 2, row 1, so its cell starts at (20, 18).
        const int x0 = i % kSpriteColumns * kSpriteCellWidth, y0 = i / kSpriteColumns * kSpriteCellHeight;
        const QRgb margin = past[i].overFirst >= 0 ? kOverLimitMargin : kCellMargin;
        // Margin and checker are laid down before the sprite, which leaves them showing wherever
        // it is see-through or only 8 rows high.
        for (int y = 0; y < kSpriteCellHeight; ++y)
            for (int x = 0; x < kSpriteCellWidth; ++x)
                canvas.Put(x0 + x, y0 + y,
                           (x == 0 || y == 0 || x == kSpriteCellWidth - 1 || y == kSpriteCellHeight - 1)
                               ? margin
                               : kSeeThrough[(x + y) & 1]);
        const u8 attributes = entry[3];
        // At 16 rows an odd number names the same pair as the even one below it: 0x13 starts at
        // tile 0x12, and rows 8 to 15 run on into 0x13.
        const u16 tile = static_cast<u16>(0x8000 + 16 * (height == 16 ? entry[2] & 0xFE : entry[2]));
        const std::array<u8, 4>& shades = (attributes & 0x10) ? s.obp1Shades : s.obp0Shades;
        for (int r = 0; r < height; ++r) {
            // The flip covers the full height, so at 16 rows it swaps the two tiles too: row 0
            // reads row 15.
            const int source = (attributes & 0x40) ? height - 1 - r : r;
            const std::array<u8, 8> pixels = TileRowColours(s.mem[tile + 2 * source], s.mem[tile + 2 * source + 1]);
            for (int n = 0; n < 8; ++n) {
                const u8 colour = pixels[(attributes & 0x20) ? 7 - n : n];
                // Colour 0 is skipped whatever shade the palette gives it; the 1s step over the
                // margin.
                if (colour) canvas.Put(x0 + 1 + n, y0 + 1 + r, SpriteColour(shades, colours, colour));
            }
        }
    }
}
