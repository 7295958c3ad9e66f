// Battery-backed cartridge RAM, kept in a file beside the image: the image path with the
// extension of its file name replaced by ".sav". The file holds every RAM bank, bank 0
// first; a file of one bank (8192 bytes, the older form) still loads into bank 0.
//
// A save is never destroyed. A file that is there but could not be read, or that is no
// regular file, is left as it is at the end of the run; a read-only file is not replaced;
// a link has its target replaced; an image that is its own battery file (game.sav) gets
// none. Everything else is stored through a replacement that either completes or leaves
// the previous save untouched (base/safe_file.h).
#include <cstring>
#include <new>

#include "base/safe_file.h"
#include "cart/cartridge_kinds.h"
#include "core/machine.h"

namespace {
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
    const CartridgeKind* const kind = FindCartridgeKind(m_pMem[kTypeAddress]);
    if (!kind || !kind->battery || !m_ramBanks[0]) return;

    m_savePath = new (std::nothrow) char[std::strlen(m_cartPath) + 10];
    if (!m_savePath) return;
    DeriveSavePath(m_cartPath, m_savePath);

    // Storing RAM there would overwrite the cartridge.
    if (safe_file::SameFile(m_cartPath, m_savePath)) {
        m_log << "No battery file: " << m_savePath << " is the cartridge image\n";
        delete[] m_savePath;
        m_savePath = nullptr;
        return;
    }

    m_log << "Opening " << m_savePath << "...";
    const safe_file::OpenedFile file = safe_file::OpenForReading(m_savePath);
    if (!file.file) {
        // A first run has no file; anything else that is there stays as it is.
        m_keepBatteryFile = file.outcome != safe_file::OpenOutcome::Missing;
        m_log << "FAILED";
        return;
    }
    // Banks in order; whatever does not arrive stays zero.
    bool bank0Whole = false;
    for (i32 bank = 0; bank < m_ramBankCount; ++bank) {
        const long got = safe_file::ReadFully(file.file.Fd(), m_ramBanks[bank], kRamBankSize);
        if (got < 0) m_keepBatteryFile = true;  // an error, not a short file
        if (bank == 0) bank0Whole = got == kRamBankSize;
        if (got != kRamBankSize) break;
    }
    m_log << (bank0Whole ? "OK" : "FAILED");
}

bool CMachine::StoreBatteryRam() {
    if (!m_savePath || !m_ramBanks[0]) return true;

    m_log << "\nOpening" << m_savePath;
    if (m_keepBatteryFile) {
        m_log << "FAILED";
        return ReportBatteryFailure("it could not be read when the cartridge started");
    }
    safe_file::CFileReplacement file(m_savePath);
    for (i32 bank = 0; bank < m_ramBankCount; ++bank) {
        // The mapped bank's block is out of date: its live contents are in the window.
        const u8* const contents = bank == m_ramBank ? m_pMem + 0xA000 : m_ramBanks[bank];
        if (!file.Write(contents, kRamBankSize)) break;
    }
    if (file.Commit()) return true;
    m_log << "FAILED";
    return ReportBatteryFailure(file.Error());
}

void CMachine::SkipBatteryStore() {
    delete[] m_savePath;
    m_savePath = nullptr;
}

bool CMachine::ReportBatteryFailure(const std::string& reason) {
    if (m_pBatteryReport) *m_pBatteryReport = {true, m_savePath, reason};
    return false;
}
