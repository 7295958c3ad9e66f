#include "cart/cartridge_kinds.h"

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
