// SHA-1, for naming what a machine state belongs to: the state carries the hash of the
// cartridge's ROM banks, and a state is loaded only into the cartridge it was taken from.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "base/types.h"

using Sha1Digest = std::array<u8, 20>;

// Fed in pieces of any size; Finish gives the digest of everything fed.
class CSha1 {
public:
    CSha1();
    void Update(const u8* data, std::size_t size);
    Sha1Digest Finish();

private:
    void Block(const u8* block);

    u32 m_h[5];
    u8 m_pending[64];
    std::size_t m_pendingSize = 0;
    u64 m_totalBytes = 0;
};

Sha1Digest Sha1(const u8* data, std::size_t size);
// 40 lower-case hexadecimal digits.
std::string Sha1Hex(const Sha1Digest& digest);
