// MBC1 (and ROM ONLY): a store to 0x2000-0x3FFF selects the ROM bank, one to 0x4000-0x5FFF
// the RAM bank, each by the value's bits within the bank count; other stores do nothing.
#include "cart/cartridge_kinds.h"
#include "core/machine.h"

namespace {
class CMbc1 final : public IBankController {
public:
    void WriteRom(CMachine& machine, u16 address, u8 value) const override {
        switch (address >> 13) {
            case 1: {  // 0x2000-0x3FFF
                const u8 bank = value & machine.m_romBankMask;
                if (bank != machine.m_romBank) machine.MapRomBank(bank);
                return;
            }
            case 2: {  // 0x4000-0x5FFF
                const u8 bank = value & machine.m_ramBankMask;
                if (bank != machine.m_ramBank) machine.MapRamBank(bank);
                return;
            }
            default:
                return;
        }
    }
};
}  // namespace

const IBankController& Mbc1Controller() {
    static const CMbc1 controller;
    return controller;
}
