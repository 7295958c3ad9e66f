// The developer's views drawn offscreen from snapshots made here: each picture against a
// recorded hash, and what matters in it checked outright (tile numbering, the wrapped
// visible area and the window, 8 x 16 sprites with their flips, the line limit); the
// memory view's regions and change marks; the register view's texts; and the empty views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <memory>

#include "app/tools/glyph_atlas.h"
#include "app/tools/maps_view.h"
#include "app/tools/memory_view.h"
#include "app/tools/registers_view.h"
#include "app/tools/sprites_view.h"
#include "app/tools/tiles_view.h"
#include "tests/support/golden.h"

namespace {

// Video memory from a fixed random source, palettes that match no shade order (so the
// screen's greys), and the registers set for each view's case.
std::unique_ptr<MachineSnapshot> KnownSnapshot() {
    auto s = std::make_unique<MachineSnapshot>();
    test::Random random(23);
    for (int a = 0x8000; a < 0xA000; ++a) s->mem[a] = random.Byte();
    for (int a = 0xFE00; a < 0xFEA0; ++a) s->mem[a] = 0;  // every entry off the screen, Y 0
    s->mem[io::BGP] = 0x93;
    s->bgpShades = {3, 0, 1, 2};
    s->obp0Shades = {0, 0, 1, 3};  // OBP0 0xD0
    s->obp1Shades = {3, 2, 1, 0};  // OBP1 0x1B
    s->bgpMatched = false;
    s->mem[io::LCDC] = 0xA5;  // display, window, 8 x 16 sprites, background; 0x8800 numbering, both maps 0x9800
    s->mem[io::SCX] = 200;
    s->mem[io::SCY] = 180;
    s->mem[io::WX] = 87;  // window from column 80
    s->mem[io::WY] = 100;
    s->frame = 7;
    return s;
}

u64 HashOf(const QImage& image) {
    test::Fnv1a64 hash;
    hash.AddValue(image.width());
    hash.AddValue(image.height());
    for (int y = 0; y < image.height(); ++y)
        hash.Add(image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
    return hash.Value();
}

QRgb Grey(int shade) { return OriginalColours()[12 + shade]; }

// The page a view shows, and that the empty page says so.
bool ShowsEmpty(const CToolWindow& view) {
    const auto* pages = static_cast<const QStackedLayout*>(view.layout());
    const auto* label = qobject_cast<const QLabel*>(pages->currentWidget());
    return label && label->text() == QStringLiteral("No cartridge is running.");
}

TEST(ToolViews, TileSheetInEachPalette) {
    auto s = KnownSnapshot();
    // Tile 1, row 0: colour 1 at pixel 0, colour 2 at pixel 1, colour 3 at pixel 2, 0 after.
    s->mem[0x8010] = 0xA0;
    s->mem[0x8011] = 0x60;
    struct Case {
        TilePalette palette;
        std::array<u8, 4> shades;  // of colours 0 to 3
        const char* golden;
    };
    const Case cases[] = {
        {TilePalette::Bgp, {3, 0, 1, 2}, "4aca0a8604f8d1a5"},
        {TilePalette::Obp0, {0, 0, 1, 3}, "3b17d6133f86adc5"},
        {TilePalette::Obp1, {3, 2, 1, 0}, "6da6fd65fdd09cc5"},
    };
    CTilesView view;
    view.ShowSnapshot(s.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.palette));
        view.SetPalette(c.palette);
        const QImage& picture = view.Picture();
        ASSERT_EQ(picture.size(), QSize(256, 384));  // 16 x 24 tiles at 2x
        for (int n = 0; n < 4; ++n) {
            const int colour = n < 3 ? n + 1 : 0;
            EXPECT_EQ(picture.pixel(16 + 2 * n, 0), Grey(c.shades[colour])) << "pixel " << n;
            EXPECT_EQ(picture.pixel(17 + 2 * n, 1), Grey(c.shades[colour])) << "pixel " << n;
        }
        EXPECT_EQ(test::Hex64(HashOf(picture)), c.golden);
    }
    // Matched to a shade order, the background palette takes the screen's tinted entries.
    s->bgpMatched = true;
    view.SetPalette(TilePalette::Bgp);
    EXPECT_EQ(view.Picture().pixel(16, 0), OriginalColours()[0]);

    EXPECT_EQ(view.DescribeAt({-1, 0}), QStringLiteral("Point at a tile"));
    EXPECT_EQ(view.DescribeAt({5 * 16 + 3, 0}),
              QStringLiteral("Tile 5 at 0x8050: number 0x05 with tile data at 0x8000, none with tile data at 0x8800"));
    EXPECT_EQ(
        view.DescribeAt({2 * 16, 8 * 16}),
        QStringLiteral("Tile 130 at 0x8820: number 0x82 with tile data at 0x8000, 0x82 with tile data at 0x8800"));
    EXPECT_EQ(
        view.DescribeAt({15 * 16, 23 * 16 + 15}),
        QStringLiteral("Tile 383 at 0x97F0: number none with tile data at 0x8000, 0x7F with tile data at 0x8800"));
    view.SetZoom(1);
    EXPECT_EQ(view.Picture().size(), QSize(128, 192));
}

TEST(ToolViews, MapWithAWrappedViewportAndTheWindow) {
    auto s = KnownSnapshot();
    // Cell (0, 0) names tile 0x01, which the 0x8800 numbering finds at 0x9010.
    s->mem[0x9800] = 0x01;
    for (int a = 0x9010; a < 0x9020; ++a) s->mem[a] = 0xFF;  // colour 3 everywhere
    CMapsView view;
    view.ShowSnapshot(s.get());
    const QImage& map = view.Picture();
    ASSERT_EQ(map.size(), QSize(512, 512));
    EXPECT_EQ(map.pixel(3, 3), Grey(2));  // BGP gives colour 3 shade 2
    struct Dot {
        int x, y;
        QRgb colour;
        const char* what;
    };
    // The visible area runs from (200, 180) over both edges to (103, 67); the window
    // covers its part from screen (80, 100), which is map (24, 24), and shows its own
    // first 80 x 44 pixels from the map's corner.
    const Dot dots[] = {
        {400, 360, kViewportOutline, "visible area, top left"},
        {511, 360, kViewportOutline, "top edge at the map's right"},
        {0, 360, kViewportOutline, "top edge again at the map's left"},
        {207, 10, kViewportOutline, "right edge, wrapped"},
        {400, 135, kViewportOutline, "bottom edge, wrapped"},
        {48, 60, kWindowOutline, "the window over the visible area, left edge"},
        {0, 40, kWindowOutline, "the window's own part, left edge"},
        {159, 40, kWindowOutline, "the window's own part, right edge"},
    };
    for (const Dot& d : dots) EXPECT_EQ(map.pixel(d.x, d.y), d.colour) << d.what;
    EXPECT_NE(map.pixel(100, 100), kViewportOutline);
    EXPECT_NE(map.pixel(100, 100), kWindowOutline);
    EXPECT_EQ(test::Hex64(HashOf(map)), "53a34b26479adbb9");

    EXPECT_EQ(view.DescribeAt({0, 0}),
              QStringLiteral("Map 0x9800 (column 0, row 0): tile 0x01 at 0x9010; screen (56, 76); "
                             "in the window: tile at 0x9010, screen (80, 100)"));
    EXPECT_EQ(view.DescribeAt({31 * 16, 10 * 16}),
              QStringLiteral("Map 0x995F (column 31, row 10): tile 0x") +
                  QString::number(s->mem[0x995F], 16).toUpper().rightJustified(2, u'0') + QStringLiteral(" at ") +
                  Hex(BackgroundTileAddress(*s, s->mem[0x995F]), 4) +
                  QStringLiteral("; screen (48, 156), not shown; in the window: tile at ") +
                  Hex(0x9000 + 16 * static_cast<i8>(s->mem[0x995F]), 4) +
                  QStringLiteral(", screen (328, 180), not shown"));
    // The other map: neither the background's nor the window's, nothing outlined.
    view.SetMap(1);
    EXPECT_NE(view.Picture().pixel(400, 360), kViewportOutline);
}

TEST(ToolViews, SpritesOf16RowsWithTheirFlips) {
    auto s = KnownSnapshot();
    // Tiles 4 and 5 (entry tile 0x05, bit 0 ignored): colour 3 at the top-left pixel,
    // colour 1 at the bottom-right one, nothing else.
    for (int a = 0x8040; a < 0x8060; ++a) s->mem[a] = 0;
    s->mem[0x8040] = s->mem[0x8041] = 0x80;  // row 0, pixel 0: colour 3
    s->mem[0x805E] = 0x01;                   // row 15, pixel 7: colour 1
    struct Entry {
        u8 attributes;
        QPoint colour3, colour1;  // where they land in the sprite
        QRgb colour1Grey;
    };
    const Entry entries[] = {
        {0x00, {0, 0}, {7, 15}, Grey(0)},
        {0x20, {7, 0}, {0, 15}, Grey(0)},  // X flip
        {0x40, {0, 15}, {7, 0}, Grey(0)},  // Y flip
        {0x70, {7, 15}, {0, 0}, Grey(2)},  // both, OBP1
    };
    for (int i = 0; i < 4; ++i) {
        u8* entry = s->mem + 0xFE00 + 4 * i;
        entry[0] = 16;
        entry[1] = static_cast<u8>(8 + 8 * i);
        entry[2] = 0x05;
        entry[3] = entries[i].attributes;
    }
    // Entries 10 to 20 on lines 40 to 55: the 11th of them is past the console's limit.
    for (int i = 10; i <= 20; ++i) {
        s->mem[0xFE00 + 4 * i] = 56;
        s->mem[0xFE00 + 4 * i + 1] = 60;
        s->mem[0xFE00 + 4 * i + 2] = 0x05;
    }
    CSpritesView view;
    view.ShowSnapshot(s.get());
    const QImage& sheet = view.Picture();
    constexpr int z = 3, cellW = kSpriteCellWidth * z, cellH = kSpriteCellHeight * z;
    ASSERT_EQ(sheet.size(), QSize(8 * cellW, 5 * cellH));
    auto at = [&](int i, QPoint p) {
        return sheet.pixel(i % 8 * cellW + (1 + p.x()) * z + 1, i / 8 * cellH + (1 + p.y()) * z + 1);
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(i, entries[i].colour3), Grey(i == 3 ? 0 : 3));  // OBP0 colour 3: shade 3; OBP1: 0
        EXPECT_EQ(at(i, entries[i].colour1), entries[i].colour1Grey);
        const QRgb seeThrough = at(i, {3, 8});
        EXPECT_TRUE(seeThrough == kSeeThrough[0] || seeThrough == kSeeThrough[1]);
    }
    EXPECT_EQ(sheet.pixel(20 % 8 * cellW, 20 / 8 * cellH), kOverLimitMargin);
    EXPECT_EQ(sheet.pixel(19 % 8 * cellW, 19 / 8 * cellH), kCellMargin);
    EXPECT_EQ(test::Hex64(HashOf(sheet)), "16d3b877843345e0");

    EXPECT_EQ(view.EntryText(3), QStringLiteral("3 | 0x10 (0) | 0x20 (24) | 0x05 | 0x70: OBP1, X flip, Y flip | "));
    EXPECT_EQ(view.EntryText(20),
              QStringLiteral("20 | 0x38 (40) | 0x3C (52) | 0x05 | 0x00: OBP0 | past 10 a line on lines 40-55"));
    EXPECT_EQ(
        view.EntryText(30),
        QStringLiteral("30 | 0x00 (-16) | 0x00 (-8) | 0x00 | 0x00: OBP0 | not drawn here (off the screen's edges)"));
}

TEST(ToolViews, MemoryRegionsAndChangesSinceTheFrameShownBefore) {
    const SnapshotBanks banks{0, 3, 2, 4, 4};
    const std::pair<u16, const char*> regions[] = {
        {0x0000, "ROM bank 0"},
        {0x3FFF, "ROM bank 0"},
        {0x4000, "ROM bank 3"},
        {0x8000, "video RAM"},
        {0xA000, "cartridge RAM bank 2"},
        {0xC000, "work RAM"},
        {0xE000, "plain memory"},
        {0xFE00, "OAM"},
        {0xFEA0, "plain memory"},
        {0xFF00, "I/O"},
        {0xFF80, "high RAM"},
        {0xFFFE, "high RAM"},
        {0xFFFF, "I/O"},
    };
    for (const auto& [address, name] : regions)
        EXPECT_EQ(MemoryRegionName(banks, address), QString::fromLatin1(name)) << address;
    EXPECT_EQ(MemoryRegionName({0, 9, -1, 4, 0}, 0x4000), QStringLiteral("ROM bank 9 (absent)"));
    EXPECT_EQ(MemoryRegionName({0, 1, -1, 4, 0}, 0xA000), QStringLiteral("no cartridge RAM"));
    EXPECT_EQ(MemoryRegionName({0, 1, -1, 4, 4}, 0xA000), QStringLiteral("cartridge RAM not mapped"));
    EXPECT_EQ(MemoryRegionName({32, 33, 0, 64, 1}, 0x0000),
              QStringLiteral("ROM bank 32"));  // a controller's bank 0 area

    auto first = KnownSnapshot();
    auto second = KnownSnapshot();
    second->frame = 8;
    second->mem[0xC123] = 0x5A;
    second->mem[io::LY] = 12;
    CMemoryView view;
    view.ShowSnapshot(first.get());
    EXPECT_FALSE(view.Changed(0xC123));  // the first frame shown marks nothing
    view.ShowSnapshot(second.get());
    for (const u16 address : {0xC123, 0xFF44}) EXPECT_TRUE(view.Changed(address)) << address;
    for (const u16 address : {0xC122, 0xC124, 0x8000, 0xFF43}) EXPECT_FALSE(view.Changed(address)) << address;
    view.ShowSnapshot(second.get());  // the same frame again, taken anew while paused
    EXPECT_TRUE(view.Changed(0xC123));
    view.ShowSnapshot(nullptr);  // the run ended
    EXPECT_TRUE(ShowsEmpty(view));
    view.ShowSnapshot(second.get());
    EXPECT_FALSE(view.Changed(0xC123));

    view.resize(700, 400);
    EXPECT_TRUE(view.GoToTyped(QStringLiteral("ff40")));
    EXPECT_LE(view.TopRow(), 0xFF4);
    EXPECT_GT(view.TopRow() + 10, 0xFF4);
    EXPECT_TRUE(view.GoToTyped(QStringLiteral(" $c000 ")));
    EXPECT_TRUE(view.GoToTyped(QStringLiteral("0x0000")));
    EXPECT_EQ(view.TopRow(), 0);
    for (const char* bad : {"", "12345", "zz", "0x", "-1"})
        EXPECT_FALSE(view.GoToTyped(QString::fromLatin1(bad))) << bad;
}

TEST(ToolViews, RegisterTexts) {
    auto s = KnownSnapshot();
    s->regs.AF.w = 0x01B0;  // F: S, H, and bit 5 (POP AF can set it)
    s->regs.BC.w = 0x0013;
    s->regs.DE.w = 0x00D8;
    s->regs.HL.w = 0x014D;
    s->regs.PC = 0x0040;
    s->regs.SP = 0xEFFE;
    s->regs.IFF = 1;
    s->mem[io::IE] = 0xE5;
    s->mem[io::IF] = 0xE0;
    s->mem[io::LY] = 145;
    s->lineCountdown = 64;
    s->banks = {0, 3, 2, 4, 4};
    CRegistersView view;
    view.ShowSnapshot(s.get());
    const QStringList& lines = view.Lines();
    for (const char* line : {
             "Frame 7",
             "PC 0040   SP EFFE",
             "AF 01B0   A 01   F B0   S Z - H - - N C",
             "                        1 0 1 1 0 0 0 0",
             "BC 0013   B 00   C 13",
             "HL 014D   H 01   L 4D",
             "Interrupts enabled (IFF 01)",
             "IE E5: vertical blank, timer",
             "IF E0: none",
             "LY 91 (line 145), line countdown 64",
             "ROM banks 0 at 0000-3FFF, 3 at 4000-7FFF, of 4",
             "RAM bank 2 of 4 at A000-BFFF",
             "LCDC  FF40 A5",
             "WX    FF4B 57",
             "IE    FFFF E5",
         })
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << "\n" << lines.join(u'\n').toStdString();
    s->banks = {0, 1, -1, 2, 0};
    s->regs.IFF = 0;
    view.ShowSnapshot(s.get());
    EXPECT_TRUE(view.Lines().contains(QStringLiteral("No cartridge RAM")));
    EXPECT_TRUE(view.Lines().contains(QStringLiteral("Interrupts disabled (IFF 00)")));
}

// The text the registers and memory views draw: each character its own glyph, one that is
// not printable ASCII shown as '?', each style its own colours.
TEST(ToolViews, GlyphAtlasPutsLinesTogetherFromTheGlyphs) {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    CGlyphAtlas atlas(font, {{Qt::black, Qt::white}, {Qt::black, Qt::yellow}}, 1.0);
    const int w = atlas.CellWidth(), h = atlas.CellHeight();
    auto drawn = [&](const QString& text, std::vector<u8> styles = {}) {
        QImage image(w * static_cast<int>(text.size()), h, QImage::Format_RGB32);
        QPainter painter(&image);
        atlas.Draw(painter, 0, 0, text, styles);
        return image;
    };
    const QImage line = drawn(QStringLiteral("AB\u00E9A"), {0, 0, 0, 1});
    const QImage a = drawn(QStringLiteral("A")), b = drawn(QStringLiteral("B")), question = drawn(QStringLiteral("?"));
    EXPECT_EQ(line.copy(0, 0, w, h), a);
    EXPECT_EQ(line.copy(w, 0, w, h), b);
    EXPECT_EQ(line.copy(2 * w, 0, w, h), question);
    EXPECT_NE(a, b);
    QImage reference(w, h, QImage::Format_RGB32);  // the glyph as the font draws it
    reference.fill(Qt::white);
    {
        QPainter painter(&reference);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(0, QFontMetrics(font).ascent()), QStringLiteral("A"));
    }
    EXPECT_EQ(a, reference);
    EXPECT_EQ(line.copy(3 * w, 0, w, h), drawn(QStringLiteral("A"), {1}));
    EXPECT_NE(line.copy(3 * w, 0, w, h), a);
    EXPECT_EQ(line.pixel(3 * w, 0), QColor(Qt::yellow).rgb());  // the second style's paper
}

TEST(ToolViews, EmptyWithoutACartridge) {
    auto s = KnownSnapshot();
    CTilesView tiles;
    CMapsView maps;
    CSpritesView sprites;
    CMemoryView memory;
    CRegistersView registers;
    for (CToolWindow* view : std::initializer_list<CToolWindow*>{&tiles, &maps, &sprites, &memory, &registers}) {
        SCOPED_TRACE(view->windowTitle().toStdString());
        EXPECT_TRUE(ShowsEmpty(*view));  // as made
        view->ShowSnapshot(s.get());
        EXPECT_FALSE(ShowsEmpty(*view));
        view->ShowSnapshot(nullptr);
        EXPECT_TRUE(ShowsEmpty(*view));
    }
}

}  // namespace
