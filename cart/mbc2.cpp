// MBC2: only a store to 0x2100-0x21FF selects the ROM bank; the RAM bank never changes.
#include "cart/cartridge_kinds.h"
#include "core/machine.h"

namespace {
class CMbc2 final : public IBankController {
public:
    void WriteRom(CMachine& machine, u16 address, u8 value) const override {
        if ((address >> 8) != 0x21) return;
        const u8 bank = value & machine.m_romBankMask;
        if (bank != machine.m_romBank) machine.MapRomBank(bank);
    }
};
}  // namespace

const IBankController& Mbc2Controller() {
    static const CMbc2 controller;
    return controller;
}
