// The cartridge types the loader takes, one row each in a table (cartridge_kinds.cpp):
// type code, bank controller (core/bank_controller.h), battery. A new controller is a
// file of its own (like mbc1.cpp) and a row there; a type without a row is refused
// ("Unknown ROM type").
#pragma once

#include "base/types.h"
#include "core/bank_controller.h"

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
