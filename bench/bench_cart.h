// The benchmark cartridge: a program that never ends, with the instruction mix of a game's
// main loop (loads, ALU, branches, calls and returns, stores, CB operations, (HL) operands),
// a vertical-blank handler that scrolls the background and copies a sprite table by DMA,
// and a busy screen: every tile filled, both maps filled, the window over the lower part,
// 40 sprites of 8 x 16.
#pragma once

#include "tools/cart_builder.h"

namespace bench {

test::CartBuilder BenchCart();

}  // namespace bench
