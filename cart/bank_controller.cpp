#include "cart/bank_controller.h"

#include <cstring>

#include "core/machine.h"

namespace {
// ROM ONLY and the MBC1 types share the MBC1 rules: a plain ROM never writes its ROM.
const CartridgeKind kKinds[] = {
    {0x00, &Mbc1Controller(), false},  // ROM ONLY
    {0x01, &Mbc1Controller(), false},  // ROM+MBC1
    {0x02, &Mbc1Controller(), false},  // ROM+MBC1+RAM
    {0x03, &Mbc1Controller(), true},   // ROM+MBC1+RAM+BATTERY
    {0x05, &Mbc2Controller(), false},  // ROM+MBC2
    {0x06, &Mbc2Controller(), true},   // ROM+MBC2+BATTERY
};
}  // namespace

const CartridgeKind* FindCartridgeKind(u8 type) {
    for (const CartridgeKind& kind : kKinds)
        if (kind.type == type) return &kind;
    return nullptr;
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
