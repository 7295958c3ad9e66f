// A minimal PNG writer: 8-bit RGB, one IDAT of stored (uncompressed) deflate blocks.
// Hand-written on purpose, not zlib: the bytes are fixed, so a picture compares equal to
// a kept one (`cmp now.png expected.png`) whatever zlib version a machine has.
#pragma once

#include <string>

#include "base/types.h"

// rgb holds width * height * 3 bytes, rows top-down. Written through the safe file helper
// (the file is whole or as it was); false when it could not be written.
bool WritePngRgb(const std::string& path, const u8* rgb, u32 width, u32 height);
