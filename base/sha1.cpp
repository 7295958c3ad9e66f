/*
 * Computes SHA-1 digests. Input gathers into 64-byte blocks, and each full block is folded into
 * five 32-bit words that carry the result from one block to the next. Finishing pads through the
 * same update path, then reads the digest out of those words, so an object yields one digest and
 * is not reusable.
 */
#include "base/sha1.h"

#include <algorithm>
#include <bit>
#include <cstring>

CSha1::CSha1() : m_h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void CSha1::Block(const u8* block) {
    u32 w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = u32{block[4 * i]} << 24 | u32{block[4 * i + 1]} << 16 | u32{block[4 * i + 2]} << 8 | block[4 * i + 3];
    // Each word needs those 3 to 16 places before it, so the expansion must run upwards.
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    u32 a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
    // The four groups of twenty rounds differ only in their function and constant.
    auto rounds = [&](int first, u32 k, auto f) {
        for (int i = first; i < first + 20; ++i) {
            const u32 next = std::rotl(a, 5) + f(b, c, d) + e + k + w[i];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = next;
        }
    };
    rounds(0, 0x5A827999u, [](u32 x, u32 y, u32 z) { return (x & y) | (~x & z); });
    rounds(20, 0x6ED9EBA1u, [](u32 x, u32 y, u32 z) { return x ^ y ^ z; });
    rounds(40, 0x8F1BBCDCu, [](u32 x, u32 y, u32 z) { return (x & y) | (x & z) | (y & z); });
    rounds(60, 0xCA62C1D6u, [](u32 x, u32 y, u32 z) { return x ^ y ^ z; });
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
}

void CSha1::Update(const u8* data, std::size_t size) {
    m_totalBytes += size;
    if (m_pendingSize > 0) {
        const std::size_t taken = std::min(size, sizeof m_pending - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, data, taken);
        m_pendingSize += taken;
        data += taken;
        size -= taken;
        // Without this return, the tail code below would set the pending count to 0 and lose the
        // bytes held so far.
        if (m_pendingSize < sizeof m_pending) return;
        Block(m_pending);
        m_pendingSize = 0;
    }
    for (; size >= 64; data += 64, size -= 64) Block(data);
    std::memcpy(m_pending, data, size);
    m_pendingSize = size;
}

Sha1Digest CSha1::Finish() {
    // Taken before padding, because Update also counts the padding bytes.
    const u64 bits = m_totalBytes * 8;
    static const u8 kPadding[64] = {0x80};
    // Leaves exactly 8 bytes of a block for the length: 3 pending bytes take 53 of padding, 60
    // take 60 and spill into a second block. The most is 64, at 56 pending.
    const std::size_t padding = m_pendingSize < 56 ? 56 - m_pendingSize : 120 - m_pendingSize;
    Update(kPadding, padding);
    u8 length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<u8>(bits >> (56 - 8 * i));
    Update(length, 8);

    Sha1Digest digest;
    // Big-endian whatever the host: byte 5 is m_h[1] >> 16.
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<u8>(m_h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

Sha1Digest Sha1(const u8* data, std::size_t size) {
    CSha1 sha;
    sha.Update(data, size);
    return sha.Finish();
}

std::string Sha1Hex(const Sha1Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const u8 byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}
