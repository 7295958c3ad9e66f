// IBankController: what a cartridge type's controller does with the processor's stores to
// its ROM, 0x0000-0x7FFF: which ROM bank shows at 0x4000-0x7FFF and which RAM bank in the
// window at 0xA000-0xBFFF. The machine hands it every such store (WriteSpecial); the
// controller picks the bank and maps it with CMachine::MapRomBank and MapRamBank.
//
// The cartridge types the loader takes are the rows of one table (bank_controller.cpp):
// type code, controller, battery. A new controller is a file of its own (like mbc1.cpp)
// and a row there; a type without a row is refused ("Unknown ROM type").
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

struct CartridgeKind {
    u8 type;  // the header's type code (0x147)
    const IBankController* controller;
    bool battery;  // cartridge RAM is kept in a battery file beside the image
};

// The row of a type code; null for a type the loader refuses.
const CartridgeKind* FindCartridgeKind(u8 type);

// The controllers, one file each.
const IBankController& Mbc1Controller();
const IBankController& Mbc2Controller();
