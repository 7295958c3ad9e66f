// Draws the application icon: a small handheld console in pixel art, 32 x 32, written as
// PNG files at 16, 32, 64, 128 and 256 pixels (nearest-neighbour). The PNGs in app/icons
// are this program's output: brisklet-make-icon app/icons
#include <cstdio>
#include <string>
#include <vector>

#include "tools/png_writer.h"

namespace {
// One character a pixel: '.' transparent (written as the background of the PNG: we use
// RGB, so transparency is the light frame colour), others below.
const char* const kArt[32] = {
    "................................", "......oooooooooooooooooooo......", ".....oBBBBBBBBBBBBBBBBBBBBo.....",
    ".....oBbbbbbbbbbbbbbbbbbbBo.....", ".....oBbddddddddddddddddbBo.....", ".....oBbdggggggggggggggdbBo.....",
    ".....oBbdgGGGGGGGGGGGGgdbBo.....", ".....oBbdgGkkkkGGGGGGGgdbBo.....", ".....oBbdgGkGGGkGGGGGGgdbBo.....",
    ".....oBbdgGkkkkGGGGGGGgdbBo.....", ".....oBbdgGkGGGkGGGGGGgdbBo.....", ".....oBbdgGkkkkGGGkkGGgdbBo.....",
    ".....oBbdgGGGGGGGGkkGGgdbBo.....", ".....oBbdgGGGGGGGGGGGGgdbBo.....", ".....oBbdggggggggggggggdbBo.....",
    ".....oBbddddddddddddddddbBo.....", ".....oBbbbbbbbbbbbbbbbbbbBo.....", ".....oBbbbbbbbbbbbbbbbbbbBo.....",
    ".....oBbbkkbbbbbbbbbbbbbbBo.....", ".....oBbbkkbbbbbbbbbbrrbbBo.....", ".....oBkkkkkkbbbbbrrbrrbbBo.....",
    ".....oBkkkkkkbbbbbrrbbbbbBo.....", ".....oBbbkkbbbbbbbbbbbbbbBo.....", ".....oBbbkkbbbbbbbbbbbbbbBo.....",
    ".....oBbbbbbbbbbbbbbbbbbbBo.....", ".....oBbbbbbbddbbddbbbbbbBo.....", ".....oBbbbbbbbbbbbbbbbbbbBo.....",
    ".....oBbbbbbbbbbbbbbbbbbBBo.....", ".....oBBbbbbbbbbbbbbbbbBBoo.....", "......oBBBBBBBBBBBBBBBBBoo......",
    ".......ooooooooooooooooo........", "................................",
};

struct Colour {
    char key;
    unsigned char r, g, b;
};
constexpr Colour kColours[] = {
    {'.', 0x2E, 0x3A, 0x2A},  // frame around the console
    {'o', 0x20, 0x20, 0x28},  // outline
    {'B', 0x9A, 0x9A, 0xA6},  // body shade
    {'b', 0xC8, 0xC8, 0xD0},  // body
    {'d', 0x55, 0x55, 0x66},  // screen bezel, start/select
    {'g', 0x7A, 0x8C, 0x2A},  // screen edge
    {'G', 0xB8, 0xC8, 0x52},  // screen
    {'k', 0x26, 0x2C, 0x1A},  // picture on the screen, d-pad
    {'r', 0xA8, 0x22, 0x4A},  // buttons
};

Colour Lookup(char key) {
    for (const Colour& colour : kColours)
        if (colour.key == key) return colour;
    return kColours[0];
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brisklet-make-icon DIRECTORY\n");
        return 2;
    }
    for (const unsigned size : {16u, 32u, 64u, 128u, 256u}) {
        std::vector<u8> rgb(size * size * 3);
        for (unsigned y = 0; y < size; ++y) {
            for (unsigned x = 0; x < size; ++x) {
                const Colour colour = Lookup(kArt[y * 32 / size][x * 32 / size]);
                u8* pixel = &rgb[(y * size + x) * 3];
                pixel[0] = colour.r;
                pixel[1] = colour.g;
                pixel[2] = colour.b;
            }
        }
        const std::string path = std::string(argv[1]) + "/brisklet-" + std::to_string(size) + ".png";
        if (!WritePngRgb(path, rgb.data(), size, size)) {
            std::fprintf(stderr, "brisklet-make-icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
