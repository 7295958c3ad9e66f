#include "app/tools/tool_pictures.h"

namespace {
constexpr u16 kUnsignedTileData = 0x8000;
constexpr u16 kSignedTileData = 0x9000;  // tile 0 of the numbering LCDC bit 4 clear gives

// Fills the zoom x zoom block of picture pixel (x, y).
void Put(QImage& image, int x, int y, int zoom, QRgb colour) {
    for (int dy = 0; dy < zoom; ++dy) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y * zoom + dy)) + x * zoom;
        for (int dx = 0; dx < zoom; ++dx) line[dx] = colour;
    }
}

// One pixel of the zoomed picture, wrapped into it.
void Dot(QImage& image, int x, int y, QRgb colour) {
    x = ((x % image.width()) + image.width()) % image.width();
    y = ((y % image.height()) + image.height()) % image.height();
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
}

// The outline of the map area of w x h map pixels from (x, y), wrapping round the map, on
// the outermost picture pixels of its edge pixels.
void Outline(QImage& image, int x, int y, int w, int h, int zoom, QRgb colour) {
    const int left = x * zoom, top = y * zoom, right = (x + w) * zoom - 1, bottom = (y + h) * zoom - 1;
    for (int px = left; px <= right; ++px) {
        Dot(image, px, top, colour);
        Dot(image, px, bottom, colour);
    }
    for (int py = top; py <= bottom; ++py) {
        Dot(image, left, py, colour);
        Dot(image, right, py, colour);
    }
}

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
    const int column = (s.mem[io::WX] - 7) & 0xFF;
    if ((lcdc & 0xA0) != 0xA0 || s.mem[io::WY] >= 144 || column >= 160) return -1;
    return column;
}
}  // namespace

ToolColours ColoursOf(const RgbQuad* colorTable) {
    ToolColours colours;
    for (int i = 0; i < 16; ++i) colours[i] = qRgb(colorTable[i].rgbRed, colorTable[i].rgbGreen, colorTable[i].rgbBlue);
    return colours;
}

const ToolColours& OriginalColours() {
    static const ToolColours colours = [] {
        CScreenWnd screen;
        screen.BuildColorTable();
        return ColoursOf(screen.m_colorTable);
    }();
    return colours;
}

std::array<u8, 8> TileRowColours(u8 low, u8 high) {
    std::array<u8, 8> row;
    for (int n = 0; n < 8; ++n) row[n] = static_cast<u8>(((low >> (7 - n)) & 1) | (((high >> (7 - n)) & 1) << 1));
    return row;
}

u16 BackgroundTileAddress(const MachineSnapshot& s, u8 tile) {
    if (s.mem[io::LCDC] & 0x10) return static_cast<u16>(kUnsignedTileData + 16 * tile);
    return static_cast<u16>(kSignedTileData + 16 * static_cast<i8>(tile));
}

QImage TileSheet(const MachineSnapshot& s, TilePalette palette, const ToolColours& colours, int zoom) {
    QImage image(kSheetColumns * 8 * zoom, kSheetTiles / kSheetColumns * 8 * zoom, QImage::Format_RGB32);
    for (int tile = 0; tile < kSheetTiles; ++tile) {
        const int x0 = tile % kSheetColumns * 8, y0 = tile / kSheetColumns * 8;
        for (int r = 0; r < 8; ++r) {
            const u16 row = static_cast<u16>(kUnsignedTileData + 16 * tile + 2 * r);
            const std::array<u8, 8> pixels = TileRowColours(s.mem[row], s.mem[row + 1]);
            for (int n = 0; n < 8; ++n) {
                const QRgb colour = palette == TilePalette::Bgp    ? BackgroundColour(s, colours, pixels[n])
                                    : palette == TilePalette::Obp0 ? SpriteColour(s.obp0Shades, colours, pixels[n])
                                                                   : SpriteColour(s.obp1Shades, colours, pixels[n]);
                Put(image, x0 + n, y0 + r, zoom, colour);
            }
        }
    }
    return image;
}

QImage MapPicture(const MachineSnapshot& s, u16 mapBase, const ToolColours& colours, int zoom) {
    QImage image(256 * zoom, 256 * zoom, QImage::Format_RGB32);
    for (int cell = 0; cell < 32 * 32; ++cell) {
        const u16 tile = BackgroundTileAddress(s, s.mem[mapBase + cell]);
        const int x0 = cell % 32 * 8, y0 = cell / 32 * 8;
        for (int r = 0; r < 8; ++r) {
            const std::array<u8, 8> pixels = TileRowColours(s.mem[tile + 2 * r], s.mem[tile + 2 * r + 1]);
            for (int n = 0; n < 8; ++n) Put(image, x0 + n, y0 + r, zoom, BackgroundColour(s, colours, pixels[n]));
        }
    }
    const u8 lcdc = s.mem[io::LCDC];
    const int scx = s.mem[io::SCX], scy = s.mem[io::SCY], wy = s.mem[io::WY];
    const int window = WindowColumn(s);
    if (mapBase == kMapBases[(lcdc >> 6) & 1] && window >= 0)
        Outline(image, 0, 0, 160 - window, 144 - wy, zoom, kWindowOutline);
    if (mapBase == kMapBases[(lcdc >> 3) & 1]) {
        if (window >= 0) Outline(image, scx + window, scy + wy, 160 - window, 144 - wy, zoom, kWindowOutline);
        Outline(image, scx, scy, 160, 144, zoom, kViewportOutline);
    }
    return image;
}

bool SpriteNotDrawn(const u8* entry) { return entry[0] == 0 || entry[0] >= 160 || entry[1] < 8 || entry[1] > 152; }

std::array<SpriteLines, 40> SpritesPastTheLimit(const MachineSnapshot& s) {
    std::array<SpriteLines, 40> past{};
    const int height = (s.mem[io::LCDC] & 0x04) ? 16 : 8;
    for (int line = 0; line < 144; ++line) {
        int onLine = 0;
        for (int i = 0; i < 40; ++i) {
            const int top = s.mem[0xFE00 + 4 * i] - 16;
            if (line < top || line >= top + height || ++onLine <= kSpritesPerLine) continue;
            if (past[i].overFirst < 0) past[i].overFirst = line;
            past[i].overLast = line;
        }
    }
    return past;
}

QImage SpriteSheet(const MachineSnapshot& s, const ToolColours& colours, int zoom) {
    QImage image(kSpriteColumns * kSpriteCellWidth * zoom, 40 / kSpriteColumns * kSpriteCellHeight * zoom,
                 QImage::Format_RGB32);
    const int height = (s.mem[io::LCDC] & 0x04) ? 16 : 8;
    const std::array<SpriteLines, 40> past = SpritesPastTheLimit(s);
    for (int i = 0; i < 40; ++i) {
        const u8* const entry = s.mem + 0xFE00 + 4 * i;
        const int x0 = i % kSpriteColumns * kSpriteCellWidth, y0 = i / kSpriteColumns * kSpriteCellHeight;
        const QRgb margin = past[i].overFirst >= 0 ? kOverLimitMargin : kCellMargin;
        for (int y = 0; y < kSpriteCellHeight; ++y)
            for (int x = 0; x < kSpriteCellWidth; ++x)
                Put(image, x0 + x, y0 + y, zoom,
                    (x == 0 || y == 0 || x == 9 || y == 17) ? margin : kSeeThrough[(x + y) & 1]);
        const u8 attributes = entry[3];
        const u16 tile = static_cast<u16>(0x8000 + 16 * (height == 16 ? entry[2] & 0xFE : entry[2]));
        const std::array<u8, 4>& shades = (attributes & 0x10) ? s.obp1Shades : s.obp0Shades;
        for (int r = 0; r < height; ++r) {
            const int source = (attributes & 0x40) ? height - 1 - r : r;
            const std::array<u8, 8> pixels = TileRowColours(s.mem[tile + 2 * source], s.mem[tile + 2 * source + 1]);
            for (int n = 0; n < 8; ++n) {
                const u8 colour = pixels[(attributes & 0x20) ? 7 - n : n];
                if (colour) Put(image, x0 + 1 + n, y0 + 1 + r, zoom, SpriteColour(shades, colours, colour));
            }
        }
    }
    return image;
}
