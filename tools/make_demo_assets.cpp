// Makes the project's own first-run assets:
//   brisklet-demo.gb  a small battery cartridge: a picture (background, window and the word
//                     BRISKLET) and a sprite that the arrow keys move; the sprite's place is kept
//                     in battery RAM, so it starts where it was left;
//   dmp.raw           the start-up image shown before any cartridge runs (160 x 144 frame
//                     indices, row 0 first).
// Usage: brisklet-make-demo DIRECTORY
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cart_builder.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// 8 x 8 glyphs, bit 7 is the left pixel.
struct Glyph {
    char letter;
    std::array<std::uint8_t, 8> rows;
};
constexpr Glyph kFont[] = {
    {'B', {0xFC, 0xC6, 0xC6, 0xFC, 0xC6, 0xC6, 0xFC, 0x00}}, {'R', {0xFC, 0xC6, 0xC6, 0xFC, 0xD8, 0xCC, 0xC6, 0x00}},
    {'I', {0x7E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00}}, {'S', {0x7C, 0xC6, 0xC0, 0x7C, 0x06, 0xC6, 0x7C, 0x00}},
    {'K', {0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00}}, {'L', {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00}},
    {'E', {0xFE, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xFE, 0x00}}, {'T', {0xFE, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00}},
    {'D', {0xF8, 0xCC, 0xC6, 0xC6, 0xC6, 0xCC, 0xF8, 0x00}}, {'M', {0xC6, 0xEE, 0xFE, 0xD6, 0xC6, 0xC6, 0xC6, 0x00}},
    {'O', {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00}},
};

const Glyph& GlyphOf(char letter) {
    for (const Glyph& glyph : kFont)
        if (glyph.letter == letter) return glyph;
    return kFont[0];
}

// ---- The cartridge's tiles: two bitplane bytes per row, low plane first ----

enum Tile : std::uint8_t { kBlank, kSky, kBrick, kGrass, kBar, kSmiley, kFirstLetter };

Bytes TileBytes(const std::array<std::uint8_t, 8>& low, const std::array<std::uint8_t, 8>& high) {
    Bytes bytes;
    for (int row = 0; row < 8; ++row) {
        bytes.push_back(low[row]);
        bytes.push_back(high[row]);
    }
    return bytes;
}

Bytes TileSet() {
    Bytes tiles;
    auto add = [&](const Bytes& tile) { tiles.insert(tiles.end(), tile.begin(), tile.end()); };
    add(TileBytes({}, {}));                                                // blank
    add(TileBytes({0x00, 0x22, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00}, {}));  // sky: colour 1 dots
    add(TileBytes({0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},        // brick: colour 3
                  {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));      //   mortar on 2
    add(TileBytes({0xFF, 0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},        // grass: colour 1
                  {0x00, 0x24, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00}));      //   with blades
    add(TileBytes({0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF},        // window bar
                  {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
    add(TileBytes({0x00, 0x00, 0x24, 0x00, 0x42, 0x3C, 0x00, 0x00},    // sprite: face in
                  {0x3C, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C}));  //   2, features 3
    for (const Glyph& glyph : kFont) add(TileBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, glyph.rows));
    return tiles;
}

std::uint8_t LetterTile(char letter) { return static_cast<std::uint8_t>(kFirstLetter + (&GlyphOf(letter) - kFont)); }

// The visible 20 x 18 tiles of the background.
Bytes BackgroundMap() {
    Bytes map(20 * 18, kSky);
    for (int column = 0; column < 20; ++column) {
        map[column] = kBrick;
        for (int row = 13; row < 18; ++row) map[row * 20 + column] = row == 13 ? kGrass : kBrick;
    }
    const std::string word = "BRISKLET";
    for (std::size_t i = 0; i < word.size(); ++i) map[5 * 20 + 6 + i] = LetterTile(word[i]);
    return map;
}

// ---- The program ----

constexpr std::uint16_t kTileData = 0x8000, kTileDataSigned = 0x9000, kBgMap = 0x9800, kWinMap = 0x9C00;
constexpr std::uint16_t kX = 0xC000, kY = 0xC001, kFrames = 0xC003;
constexpr std::uint16_t kSavedX = 0xA000, kSavedY = 0xA001, kSavedMark = 0xA002;
constexpr std::uint8_t kMark = 0x42;
constexpr std::uint8_t kFramesPerStep = 1;  // one pixel a frame: 60 a second at the console's pace

test::CartBuilder DemoCartridge() {
    const Bytes tiles = TileSet();
    const Bytes map = BackgroundMap();
    test::CartBuilder cart;
    cart.Title("BRISKLET DEMO").Type(3).RomSizeCode(0).RamSizeCode(1).Publisher(0x0000);

    // Vertical blank: count frames.
    cart.At(0x0040).Bytes({0xF5, 0xFA}).Word(kFrames).Bytes({0x3C, 0xEA}).Word(kFrames).Bytes({0xF1, 0xD9});

    cart.At(0x0150);
    cart.Bytes({0xF3}).Op16(0x31, 0xDFF0);  // DI; LD SP,0xDFF0
    // Tiles at 0x8000 for the background and at 0x9000 for the window, which numbers from there.
    cart.Abs(0x21, "tiles")
        .Op16(0x11, kTileData)
        .Op16(0x01, static_cast<std::uint16_t>(tiles.size()))
        .Abs(0xCD, "copy");
    cart.Abs(0x21, "tiles")
        .Op16(0x11, kTileDataSigned)
        .Op16(0x01, static_cast<std::uint16_t>(tiles.size()))
        .Abs(0xCD, "copy");
    // The background, row by row (20 tiles of each 32-tile map row).
    cart.Abs(0x21, "map").Op16(0x11, kBgMap).Bytes({0x06, 18});               // LD B,18
    cart.Label("row").Bytes({0x0E, 20});                                      // LD C,20
    cart.Label("column").Bytes({0x2A, 0x12, 0x13, 0x0D}).Jr(0x20, "column");  // LD A,(HL+); LD (DE),A; INC DE; DEC C
    cart.Bytes({0x7B, 0xC6, 12, 0x5F, 0x7A, 0xCE, 0x00, 0x57});               // DE += 12
    cart.Bytes({0x05}).Jr(0x20, "row");                                       // DEC B; JR NZ,row
    // The window: a bar with DEMO on it, two rows.
    cart.Op16(0x21, kWinMap).Bytes({0x0E, 64});
    cart.Label("bar").Bytes({0x3E, kBar, 0x22, 0x0D}).Jr(0x20, "bar");  // LD A,bar; LD (HL+),A; DEC C
    const std::string demo = "DEMO";
    for (std::size_t i = 0; i < demo.size(); ++i)
        cart.Bytes({0x3E, LetterTile(demo[i]), 0xEA}).Word(static_cast<std::uint16_t>(kWinMap + 32 + 8 + i));
    // The sprite starts where the last run left it.
    cart.Bytes({0xFA}).Word(kSavedMark).Bytes({0xFE, kMark}).Jr(0x20, "fresh");
    cart.Bytes({0xFA}).Word(kSavedX).Bytes({0xEA}).Word(kX).Bytes({0xFA}).Word(kSavedY).Bytes({0xEA}).Word(kY);
    cart.Jr(0x18, "placed");
    cart.Label("fresh").Bytes({0x3E, 84, 0xEA}).Word(kX).Bytes({0x3E, 80, 0xEA}).Word(kY);
    cart.Label("placed").Bytes({0x3E, kSmiley, 0xEA}).Word(0xFE02);
    cart.Bytes({0xFA}).Word(kX).Bytes({0xEA}).Word(0xFE01).Bytes({0xFA}).Word(kY).Bytes({0xEA}).Word(0xFE00);
    // Palettes, window place, display: on, window map 0x9C00, window, tiles 0x8000, sprites, background.
    cart.Bytes({0x3E, 0xE4, 0xE0, 0x47, 0x3E, 0xD2, 0xE0, 0x48});        // BGP 0xE4; OBP0 0xD2
    cart.Bytes({0x3E, 128, 0xE0, 0x4A, 0x3E, 7, 0xE0, 0x4B});            // WY 128; WX 7
    cart.Bytes({0x3E, 0xF3, 0xE0, 0x40, 0x3E, 0x01, 0xE0, 0xFF, 0xFB});  // LCDC; IE vblank; EI

    // Main loop: every kFramesPerStep frames, move by the arrows and keep the place.
    cart.Label("main").Bytes({0x0E, kFramesPerStep});
    cart.Label("frame").Bytes({0xFA}).Word(kFrames).Bytes({0x47});  // LD A,(frames); LD B,A
    cart.Label("wait").Bytes({0xFA}).Word(kFrames).Bytes({0xB8}).Jr(0x28, "wait");
    cart.Bytes({0x0D}).Jr(0x20, "frame");
    cart.Bytes({0x3E, 0x20, 0xE0, 0x00, 0xF0, 0x00, 0x2F, 0xE6, 0x0F, 0x47});  // B = pressed arrows
    cart.Bytes({0xFA}).Word(kX);
    cart.Bytes({0xCB, 0x40}).Jr(0x28, "noRight").Bytes({0xFE, 152}).Jr(0x30, "noRight").Bytes({0x3C});
    cart.Label("noRight").Bytes({0xCB, 0x48}).Jr(0x28, "noLeft").Bytes({0xFE, 9}).Jr(0x38, "noLeft").Bytes({0x3D});
    cart.Label("noLeft").Bytes({0xEA}).Word(kX).Bytes({0xEA}).Word(0xFE01).Bytes({0xEA}).Word(kSavedX);
    cart.Bytes({0xFA}).Word(kY);
    cart.Bytes({0xCB, 0x50}).Jr(0x28, "noUp").Bytes({0xFE, 17}).Jr(0x38, "noUp").Bytes({0x3D});
    cart.Label("noUp").Bytes({0xCB, 0x58}).Jr(0x28, "noDown").Bytes({0xFE, 152}).Jr(0x30, "noDown").Bytes({0x3C});
    cart.Label("noDown").Bytes({0xEA}).Word(kY).Bytes({0xEA}).Word(0xFE00).Bytes({0xEA}).Word(kSavedY);
    cart.Bytes({0x3E, kMark, 0xEA}).Word(kSavedMark);
    cart.Abs(0xC3, "main");

    // copy: BC bytes from HL to DE.
    cart.Label("copy").Bytes({0x2A, 0x12, 0x13, 0x0B, 0x78, 0xB1}).Jr(0x20, "copy").Bytes({0xC9});

    cart.Label("tiles").Bytes(tiles);
    cart.Label("map").Bytes(map);
    return cart;
}

// ---- The start-up image: frame indices 4..7 are greens, 8..11 greys ----

Bytes StartupImage() {
    constexpr int kWidth = 160, kHeight = 144;
    Bytes image(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image[y * kWidth + x] = static_cast<std::uint8_t>(4 + (y * 4) / kHeight);
    // The name, twice the glyph size, light grey with a dark shadow.
    const std::string word = "BRISKLET";
    const int left = (kWidth - static_cast<int>(word.size()) * 16) / 2, top = 48;
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? 2 : 0;
        const std::uint8_t colour = pass == 0 ? 11 : 8;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const Glyph& glyph = GlyphOf(word[i]);
            for (int row = 0; row < 16; ++row)
                for (int column = 0; column < 16; ++column)
                    if (glyph.rows[row / 2] & (0x80 >> (column / 2)))
                        image[(top + row + offset) * kWidth + left + static_cast<int>(i) * 16 + column + offset] =
                            colour;
        }
    }
    // A band below it.
    for (int y = 84; y < 88; ++y)
        for (int x = 24; x < kWidth - 24; ++x) image[y * kWidth + x] = 9;
    return image;
}

bool Write(const std::string& path, const Bytes& bytes) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brisklet-make-demo DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    if (!Write(directory + "/brisklet-demo.gb", DemoCartridge().Build()) ||
        !Write(directory + "/dmp.raw", StartupImage())) {
        std::fprintf(stderr, "brisklet-make-demo: cannot write into %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
