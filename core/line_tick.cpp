// The line tick: the machine's only clock, one call per LCD line.
#include <climits>

#include "core/machine.h"
#include "video/screen_wnd.h"

i32 g_timerCountdown = 1;
i32 g_frameSkipCountdown = 1;
i32 g_frameCounter = 0;

// Returns the vector of the interrupt to enter (0x40, 0x48, 0x50, 0x60) or -1. When one
// tick raises several requests the last one wins: joypad, timer, LCD status, vertical blank.
//
// The line is rendered last: nothing the other steps change is read by the renderer, and
// nothing it writes (the frame, the usage counters) is read by them, so the picture and
// the state are those of rendering first. The common tick then calls nothing before its
// end, and the start of vertical blank goes its own way.
i16 CMachine::LineTick() {
    u8* const mem = m_pMem;
    // Read once: the tick's own stores (DIV, LY, STAT) do not reach it.
    const u8 lcdc = mem[io::LCDC];

    ++mem[io::DIV];
    m_spritesSeen |= lcdc & 0x02;

    // STAT interrupt-select bit of the current mode: 0x08, 0x10, 0x20, or none for mode 3.
    u8 statMask = static_cast<u8>((8 << (mem[io::STAT] & 3)) & 0x3F);

    const u8 line = mem[io::LY];
    const bool render = g_frameSkipCountdown == 0 && line < 144;

    const u8 ly = line >= 153 ? 0 : static_cast<u8>(line + 1);
    mem[io::LY] = ly;

    if (mem[io::LYC] == ly) {
        mem[io::STAT] |= 0x04;  // never cleared again until the next reset
        statMask |= 0x40;
    }

    const bool displayOn = lcdc & 0x80;
    if (ly == 145) [[unlikely]]
        return StartVerticalBlank(statMask, displayOn);

    const i16 vector = LineRequests(mem, statMask, displayOn, ly, -1);
    if (render) return RenderLineThen(line, vector);
    return vector;
}

// The tick that makes LY 145: the frame is finished (sprites, presentation) or skipped,
// vertical blank is requested, then the tick's other requests.
i16 CMachine::StartVerticalBlank(u8 statMask, bool displayOn) {
    FinishFrame(displayOn);
    u8* const mem = m_pMem;
    i16 vector = -1;
    if ((mem[io::IE] & 0x01) && displayOn) {
        mem[io::IF] |= 0x01;
        vector = 0x40;
    }
    return LineRequests(mem, statMask, displayOn, 145, vector);
}

i16 CMachine::RenderLineThen(u8 line, i16 vector) {
    RenderLine(line);
    return vector;
}

// The LCD status request, the timer and, on the tick that makes LY 144, the joypad
// register; each request raised overwrites `vector`.
i16 CMachine::LineRequests(u8* mem, u8 statMask, bool displayOn, u8 ly, i16 vector) {
    if ((mem[io::STAT] & statMask) && (mem[io::IE] & 0x02) && displayOn) {
        mem[io::IF] |= 0x02;
        vector = 0x48;
    }

    if (mem[io::TAC] & 0x04) {
        if (--g_timerCountdown == 0) {
            g_timerCountdown = static_cast<i32>(m_timerPeriod);
            if (++mem[io::TIMA] == 0) {
                if (mem[io::IE] & 0x04) {
                    mem[io::IF] |= 0x04;
                    vector = 0x50;
                }
                mem[io::TIMA] = mem[io::TMA];
            }
        }
    }

    if (ly == 144) {
        mem[io::IF] = 0;
        const u8 old = mem[io::P1];
        u8 p = old | 0xCF;
        if (!(p & 0x10)) p &= m_joypad.load(std::memory_order_relaxed) | 0xF0;
        if (!(p & 0x20)) p &= (m_joypad.load(std::memory_order_relaxed) >> 4) | 0xF0;
        if ((old & ~p) && (mem[io::IE] & 0x10)) {
            mem[io::IF] = 0x10;
            vector = 0x60;
        }
        mem[io::P1] = p;
    }
    return vector;
}

// The start of vertical blank: a skipped frame counts down; a shown one gets its sprites,
// is presented, and every 100th refreshes the favourite shade order.
void CMachine::FinishFrame(bool displayOn) {
    m_framePresented = g_frameSkipCountdown == 0;
    if (g_frameSkipCountdown != 0) {
        --g_frameSkipCountdown;
        return;
    }
    if (displayOn && m_spritesSeen) RenderSprites();
    // Rates too large for the signed countdown skip as many frames as it can count.
    const u32 rate = m_refreshRate.load(std::memory_order_relaxed);
    g_frameSkipCountdown = rate > INT32_MAX ? INT32_MAX : static_cast<i32>(rate);
    m_spritesSeen = 0;
    m_pScreen->Present();
    if (++g_frameCounter == 100) {
        RefreshShadeTable();
        g_frameCounter = 0;
    }
}
