// The write path beyond plain memory: stores to ROM handed to the bank controller, and the
// I/O registers.
#include <cstring>

#include "core/bank_controller.h"
#include "core/machine.h"

namespace {
// TAC clock select 0..3 -> line ticks per TIMA increment 64, 1, 4, 16.
constexpr u8 g_timerShift[4] = {6, 0, 2, 4};
}  // namespace

void CMachine::WriteRomThroughController(u16 address, u8 value) {
    if (m_pBankController) m_pBankController->WriteRom(*this, address, value);
}

void CMachine::MapRomBank(u8 bank) {
    m_romBank = bank;
    if (m_romBanks[bank])
        std::memcpy(m_pMem + 0x4000, m_romBanks[bank], kRomBankSize);
    else
        std::memset(m_pMem + 0x4000, 0xFF, kRomBankSize);
}

// The window's contents go back to their block before another bank is mapped.
void CMachine::MapRamBank(u8 bank) {
    if (m_ramBanks[m_ramBank]) std::memcpy(m_ramBanks[m_ramBank], m_pMem + 0xA000, kRamBankSize);
    m_ramBank = bank;
    if (m_ramBanks[bank])
        std::memcpy(m_pMem + 0xA000, m_ramBanks[bank], kRamBankSize);
    else
        std::memset(m_pMem + 0xA000, 0xFF, kRamBankSize);
}

// Push's bytes one by one through the write path, high byte first.
void CMachine::PushSpecial(u16 sp, u16 value) {
    WriteByte(static_cast<u16>(sp + 1), static_cast<u8>(value >> 8));
    WriteByte(sp, static_cast<u8>(value));
}

// Bits 0-3 read 0 only for a pressed button of a selected group.
void CMachine::WriteJoypadSelect(u8 value) {
    u8 p = value | 0xCF;
    m_pMem[io::P1] = p;
    if (!(value & 0x20)) {
        p &= (m_joypad.load(std::memory_order_relaxed) >> 4) | 0xF0;
        m_pMem[io::P1] = p;
    }
    if (!(value & 0x10)) {
        p &= m_joypad.load(std::memory_order_relaxed) | 0xF0;
        m_pMem[io::P1] = p;
    }
}

void CMachine::WriteHigh(u16 address, u8 value) {
    u8* const mem = m_pMem;
    if (address < 0xFF00) {
        mem[address] = value;
        return;
    }
    switch (address) {
        case io::P1:
            WriteJoypadSelect(value);
            return;
        case io::SB:
            m_serialData = value;  // the memory byte keeps its old value
            return;
        case io::SC:
            if (value & 0x80) mem[io::IF] |= 0x08;
            mem[address] = value | 0x7E;
            return;
        case io::TIMA:
            mem[address] = 0;
            return;
        case io::TAC:
            m_timerPeriod = 1u << g_timerShift[value & 3];
            mem[address] = value | 0xF8;
            return;
        case io::IF:
        case io::IE:
            mem[address] = value | 0xE0;
            return;
        case io::LCDC:
            m_pTileData = mem + ((value & 0x10) ? 0x8000 : 0x8800);
            m_pBgMap = mem + ((value & 0x08) ? 0x9C00 : 0x9800);
            m_pWinMap = mem + ((value & 0x40) ? 0x9C00 : 0x9800);
            mem[address] = value;
            return;
        case io::STAT:
            mem[address] = static_cast<u8>((value & 0xF8) | (mem[address] & 0x07));
            return;
        case io::LY:
            mem[address] = 0;
            return;
        case io::DMA:
            // A plain copy; the register byte itself is not stored. Source and destination
            // overlap when the source page is 0xFE.
            std::memmove(mem + 0xFE00, mem + value * 256, 160);
            return;
        case io::BGP:
            WriteBgp(value);
            mem[address] = value;
            return;
        case io::OBP0:
        case io::OBP1: {
            u8* shades = address == io::OBP0 ? m_obp0Shades : m_obp1Shades;
            u8* colours = address == io::OBP0 ? m_obp0Colours : m_obp1Colours;
            DecodePalette(value, shades, colours);
            mem[address] = value;
            return;
        }
        default:
            mem[address] = value;
            return;
    }
}
