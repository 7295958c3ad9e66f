// Battery-backed cartridge RAM, kept in a file beside the image: the image path with the
// extension of its file name replaced by ".sav". The file holds every RAM bank, bank 0
// first; a file of one bank (8192 bytes, the older form) still loads into bank 0.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "core/machine.h"

namespace {
constexpr u8 kTypeMbc1Battery = 3;
constexpr u8 kTypeMbc2Battery = 6;
constexpr u16 kTypeAddress = 0x147;

// Only a dot in the file name counts: "/home/me/.games/tetris" keeps its directory.
void DeriveSavePath(const char* cartPath, char* savePath) {
    std::strcpy(savePath, cartPath);
    char* const fileName = std::strrchr(savePath, '/') ? std::strrchr(savePath, '/') + 1 : savePath;
    char* const dot = std::strrchr(fileName, '.');
    std::strcpy(dot ? dot : fileName + std::strlen(fileName), ".sav");
}
}  // namespace

void CMachine::LoadBatteryRam() {
    const u8 type = m_pMem[kTypeAddress];
    if ((type != kTypeMbc1Battery && type != kTypeMbc2Battery) || !m_ramBanks[0]) return;

    m_savePath = new (std::nothrow) char[std::strlen(m_cartPath) + 10];
    if (!m_savePath) return;
    DeriveSavePath(m_cartPath, m_savePath);

    m_log << "Opening " << m_savePath << "...";
    std::FILE* const file = std::fopen(m_savePath, "rb");
    if (!file) {
        m_log << "FAILED";
        return;
    }
    // Banks in order; whatever does not arrive stays zero.
    bool bank0Whole = false;
    for (i32 bank = 0; bank < m_ramBankCount; ++bank) {
        const std::size_t got = std::fread(m_ramBanks[bank], 1, kRamBankSize, file);
        if (bank == 0) bank0Whole = got == kRamBankSize;
        if (got != kRamBankSize) break;
    }
    std::fclose(file);
    m_log << (bank0Whole ? "OK" : "FAILED");
}

// The new contents go to a temporary file beside the old one, which they replace in one
// rename; a failed write leaves the previous save as it was.
void CMachine::StoreBatteryRam() {
    if (!m_savePath || !m_ramBanks[0]) return;

    m_log << "\nOpening" << m_savePath;
    const std::string temporary = std::string(m_savePath) + ".tmp";
    std::FILE* const file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        m_log << "FAILED";
        return;
    }
    bool written = true;
    for (i32 bank = 0; bank < m_ramBankCount && written; ++bank) {
        // The mapped bank's block is out of date: its live contents are in the window.
        const u8* const contents = bank == m_ramBank ? m_pMem + 0xA000 : m_ramBanks[bank];
        written = std::fwrite(contents, 1, kRamBankSize, file) == kRamBankSize;
    }
    written = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && written;
    written = (std::fclose(file) == 0) && written;
    if (!written || std::rename(temporary.c_str(), m_savePath) != 0) {
        std::remove(temporary.c_str());
        m_log << "FAILED";
    }
}
