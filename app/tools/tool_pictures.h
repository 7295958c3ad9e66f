// The pictures of the developer's views, drawn from a snapshot the way the machine's
// renderers read video memory: tile rows of two bitplane bytes (low first), background
// tile numbers counted from 0x8000 or, with LCDC bit 4 clear, from 0x9000 with numbers
// 128 to 255 below it at 0x8800; sprites always from 0x8000, 8 or 16 rows by LCDC bit 2
// (bit 0 of the tile ignored at 16), flipped by attribute bits 5 and 6, in OBP0 or OBP1 by
// bit 4, colour 0 see-through. Colours are the screen's own: a background pixel of shade s
// is frame index s when BGP matches one of the renderer's shade orders, else 12 + s, as
// on the screen; a sprite pixel is 12 + s.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

#include "session/machine_snapshot.h"
#include "video/screen_wnd.h"

// The screen's colours of frame indices 0 to 15.
using ToolColours = std::array<QRgb, 16>;
ToolColours ColoursOf(const RgbQuad* colorTable);
// Those of the original colour scheme.
const ToolColours& OriginalColours();

enum class TilePalette { Bgp, Obp0, Obp1 };

inline constexpr int kSheetTiles = 384;  // 0x8000-0x97FF
inline constexpr int kSheetColumns = 16;
inline constexpr u16 kMapBases[2] = {0x9800, 0x9C00};

// Colour numbers (0 to 3) of the eight pixels of a tile row, left to right.
std::array<u8, 8> TileRowColours(u8 low, u8 high);

// The address of the tile a background map byte names, by LCDC bit 4.
u16 BackgroundTileAddress(const MachineSnapshot& s, u8 tile);

// Each picture is drawn into `picture`, which is made anew only when it is not of the size.

// The 384 tiles, 16 a row, in one palette; `zoom` screen pixels a tile pixel.
void DrawTileSheet(const MachineSnapshot& s, TilePalette palette, const ToolColours& colours, int zoom,
                   QImage& picture);

// One 32 x 32 map (0x9800 or 0x9C00) with the tile data LCDC selects, `zoom` picture
// pixels a map pixel.
void DrawMap(const MachineSnapshot& s, u16 mapBase, const ToolColours& colours, int zoom, QImage& picture);

// An area outlined on a map, in map pixels; it wraps round the map's edges.
struct MapOutline {
    int x, y, width, height;
    QRgb colour;
    bool operator==(const MapOutline&) const = default;
};
inline constexpr QRgb kViewportOutline = 0xFFE0102A;
inline constexpr QRgb kWindowOutline = 0xFF1060F0;
// On the map the background uses, the visible 160 x 144 area at (SCX, SCY) and the part
// of it the window covers; on the map the window uses, the part of the window that shows.
std::vector<MapOutline> MapOutlines(const MachineSnapshot& s, u16 mapBase);
// The outline's one-pixel edges in a picture of `size` at `zoom`, on the outermost picture
// pixels of its edge pixels, cut where they wrap.
std::vector<QRect> OutlineEdges(const MapOutline& outline, int zoom, QSize size);

// The 40 sprite table entries, 8 a row, each in a cell of 8 x 16 pixels with a margin of
// one all round, drawn at its size from the cell's top; see-through pixels show a checker,
// and the margin of an entry past the console's sprites-a-line limit is marked.
void DrawSpriteSheet(const MachineSnapshot& s, const ToolColours& colours, int zoom, QImage& picture);
inline constexpr int kSpriteColumns = 8;
inline constexpr int kSpriteCellWidth = 10, kSpriteCellHeight = 18;  // at zoom 1
inline constexpr QRgb kCellMargin = 0xFF707070;
inline constexpr QRgb kOverLimitMargin = 0xFFE0102A;
inline constexpr QRgb kSeeThrough[2] = {0xFFD4DCEC, 0xFFB4C0DA};

// The console's own limit: a line shows at most 10 sprites, the first 10 of the table
// whose rows cover it (this machine draws them all).
inline constexpr int kSpritesPerLine = 10;
struct SpriteLines {
    int overFirst = -1, overLast = -1;  // the screen lines where the entry is past the limit; -1: none
};
std::array<SpriteLines, 40> SpritesPastTheLimit(const MachineSnapshot& s);
// This machine leaves the entry out of the picture altogether (Y 0 or from 160, X below 8
// or above 152).
bool SpriteNotDrawn(const u8* entry);
