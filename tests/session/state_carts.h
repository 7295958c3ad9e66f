// Cartridges that keep every part of the machine state busy from frame to frame, for the
// tests of states and rewind: each one's picture, memory or battery RAM comes out
// different if any part of the state is lost or put back wrong.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tools/cart_builder.h"

namespace test {

struct StateCart {
    std::string name;
    CartBuilder cart;
};

// The timer, its period changed by its own interrupt.
CartBuilder TimerCart();
// Vertical-blank, LCD status and joypad interrupts, and a main loop of arithmetic on every
// register and the flags.
CartBuilder InterruptsCart();
// ROM banks switched all the time, blocks absent and bank 0 among them, read from 0x4000.
CartBuilder RomBanksCart();
// Battery RAM of eight banks, switched and written all the time, some selections without a
// block.
CartBuilder BatteryCart();
// Sprites moved by DMA, the window, scrolling, palettes, tile data and maps switched; BGP
// 0x93 on most lines, so the favourite shade order changes at the 100th presented frame.
CartBuilder PictureCart();

std::vector<StateCart> StateCarts();

// Runs a loaded machine, stopped between two instructions, on this thread until `frames`
// more frames have ended (shown or not), calling atEnd at each frame end.
void RunFrames(CMachine& machine, int frames, const std::function<void(CMachine&)>& atEnd = {});

}  // namespace test
