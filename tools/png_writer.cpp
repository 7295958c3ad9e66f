/*
 * Builds a complete PNG in memory and hands it to the file helper in one call. Pixel rows gain a
 * filter byte, are wrapped as a zlib stream without compression, and go between the header and end
 * chunks. The output depends only on the pixels and dimensions.
 */
#include "tools/png_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/safe_file.h"

namespace {
// The table is built once, on the first call. Because the value is inverted on entry and exit,
// passing an earlier result as crc continues that checksum over more data.
u32 Crc32(const u8* data, std::size_t size, u32 crc = 0) {
    static const std::array<u32, 256> table = [] {
        std::array<u32, 256> t{};
        for (u32 n = 0; n < 256; ++n) {
            u32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutU32(std::vector<u8>& out, u32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(value >> shift));
}

void PutChunk(std::vector<u8>& out, const char* type, const std::vector<u8>& data) {
    PutU32(out, static_cast<u32>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and data but not the length, hence start is taken after the length
    // is written.
    PutU32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks (at most 65535 bytes each) with its Adler-32.
std::vector<u8> ZlibStored(const std::vector<u8>& raw) {
    std::vector<u8> out = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        // For 70000 bytes the blocks hold 65535 and 4465. The second starts 01 71 11 8E EE: last
        // flag, size 0x1171 low byte first, then its complement. Empty input still yields one
        // final block.
        const std::size_t size = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + size == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<u8>(size));
        out.push_back(static_cast<u8>(size >> 8));
        out.push_back(static_cast<u8>(~size));
        out.push_back(static_cast<u8>(~size >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                   raw.begin() + static_cast<std::ptrdiff_t>(pos + size));
        pos += size;
    } while (pos < raw.size());
    u32 a = 1, b = 0;
    for (u8 byte : raw) {
        // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(out, (b << 16) | a);
    return out;
}
}  // namespace

bool WritePngRgb(const std::string& path, const u8* rgb, u32 width, u32 height) {
    std::vector<u8> raw;
    raw.reserve((std::size_t{width} * 3 + 1) * height);
    for (u32 y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        // Widening to size_t first keeps the row offset from wrapping at 32 bits.
        raw.insert(raw.end(), rgb + std::size_t{y} * width * 3, rgb + std::size_t{y + 1} * width * 3);
    }
    std::vector<u8> header;
    PutU32(header, width);
    PutU32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

    std::vector<u8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", {});

    std::string reason;
    return safe_file::WriteWholeFile(path, png, reason);
}
