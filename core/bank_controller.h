// IBankController: what a cartridge type's controller does with the processor's stores to
// its ROM, 0x0000-0x7FFF: which ROM bank shows at 0x4000-0x7FFF and which RAM bank in the
// window at 0xA000-0xBFFF. The machine hands it every such store (WriteSpecial); the
// controller picks the bank and maps it with CMachine::MapRomBank and MapRamBank. The
// controllers and the table that chooses one by cartridge type are in cart/
// (cart/cartridge_kinds.h).
#pragma once

#include "base/types.h"

class CMachine;

class IBankController {
public:
    // A store to 0x0000-0x7FFF, on the emulation thread.
    virtual void WriteRom(CMachine& machine, u16 address, u8 value) const = 0;

protected:
    ~IBankController() = default;
};
