// The machine's life: construction, loading and reset, the run loop, destruction.
#include "core/machine.h"

#include <cstring>
#include <new>

#include "cpu/flags.h"
#include "cpu/stretch.h"
#include "video/screen_wnd.h"

CMachine::CMachine(CScreenWnd* pScreen, const char* path, u32 refreshRate)
    : m_running(1), m_refreshRate(refreshRate), m_joypad(0xFF) {
    const std::size_t length = std::strlen(path);
    m_cartPath = new char[length + 1];
    std::memcpy(m_cartPath, path, length + 1);

    m_pScreen = pScreen;
    m_pFrame = pScreen->m_pBits;

    m_log.Open("debugout.txt");

    m_savePath = nullptr;
    m_pMem = nullptr;
    m_pFetch = nullptr;
    m_spritesSeen = 0;
    m_bgpIsKnown = 0;
    m_bgpKnownIndex = 0;

    static constexpr u8 kShadeColour[4] = {12, 13, 14, 15};
    std::memcpy(m_shadeColour, kShadeColour, 4);

    m_bgpCode = 0;
    std::memset(m_bgpUsage, 0, sizeof m_bgpUsage);

    // Fields the loader and the reset set; cleared so that a rejected image leaves a
    // machine the destructor can take apart.
    std::memset(m_romBanks, 0, sizeof m_romBanks);
    std::memset(m_ramBanks, 0, sizeof m_ramBanks);
    m_romBankCount = m_ramBankCount = 0;
    m_romBank = m_ramBank = 0;
    m_romBankMask = m_ramBankMask = 0;
    m_isMbc2 = 0;
    m_serialData = 0;
    m_timerPeriod = 64;
    m_linePeriod = 64;
    m_lineCountdown = 0;
    m_pTileData = m_pBgMap = m_pWinMap = nullptr;
    std::memset(m_bgpShades, 0, 4);
    std::memset(m_obp0Shades, 0, 4);
    std::memset(m_obp1Shades, 0, 4);
    std::memset(m_bgpColours, 12, 4);
    std::memset(m_obp0Colours, 12, 4);
    std::memset(m_obp1Colours, 12, 4);

    BuildOpTables();
    BuildTileRowTable();
}

CMachine::~CMachine() {
    StoreBatteryRam();

    delete[] m_savePath;
    delete[] m_cartPath;
    FreeAddressSpace(m_pMem);

    // Entry 0 of the ROM table is m_pMem itself.
    for (u32 bank = 1; bank < kMaxBanks && m_romBanks[bank]; ++bank) delete[] m_romBanks[bank];
    for (u32 bank = 0; bank < kMaxBanks && m_ramBanks[bank]; ++bank) delete[] m_ramBanks[bank];

    delete[] m_pTileRows;
    // m_log closes with the stream.
}

u8* CMachine::NewAddressSpace(CMachine* machine) {
    static_assert(sizeof(AddressSpaceHeader) % 16 == 0, "the address space starts on 16 bytes");
    u8* const block = new (std::nothrow) u8[sizeof(AddressSpaceHeader) + 65536 + kAddressSpaceTail]();
    if (!block) return nullptr;
    auto* const header = new (block) AddressSpaceHeader{};
    header->machine = machine;
    return block + sizeof(AddressSpaceHeader);
}

void CMachine::FreeAddressSpace(u8* mem) {
    if (mem) delete[](mem - sizeof(AddressSpaceHeader));
}

// The smallest power of two above count, less one, kept in 8 bits.
static u8 BankMask(i32 count) {
    u32 power = 1;
    while (power <= static_cast<u32>(count)) power <<= 1;
    return static_cast<u8>(power - 1);
}

int CMachine::LoadAndRun() {
    if (!LoadCartridge()) return 0;
    LoadBatteryRam();
    ResetHardware();
    m_log << "RUNNING ROM CODE...\n";
    if (m_pFrameObserver) m_pFrameObserver->RunStarting(*this);
    RunLoop();
    return 1;
}

void CMachine::ResetHardware() {
    m_romBankMask = BankMask(m_romBankCount);
    m_ramBankMask = BankMask(m_ramBankCount);
    m_romBank = 1;
    m_ramBank = 0;

    if (m_ramBanks[0]) std::memcpy(m_pMem + 0xA000, m_ramBanks[0], kRamBankSize);
    if (m_romBanks[1]) std::memcpy(m_pMem + 0x4000, m_romBanks[1], kRomBankSize);

    m_linePeriod = 64;
    m_timerPeriod = 64;
    m_lineCountdown = m_linePeriod;  // the first instruction starts a line, as RunLoop has it

    m_pTileData = m_pMem + 0x8800;
    m_pBgMap = m_pWinMap = m_pMem + 0x9800;

    u8* const mem = m_pMem;
    mem[io::STAT] = 0;
    mem[io::LY] = 0;
    mem[io::IE] = 0xE0;
    mem[io::IF] = 0xE0;
    mem[io::TMA] = 0;
    mem[io::TIMA] = 0;
    mem[io::SC] = 0;
    mem[io::LCDC] = 0x81;
    mem[io::LYC] = 0xFF;
    mem[io::TAC] = 0xF8;
    mem[io::BGP] = mem[io::OBP0] = mem[io::OBP1] = 0xE4;

    // Palette state of the value 0xE4; m_bgpCode and the match keep their construction values.
    for (u8 i = 0; i < 4; ++i) {
        m_bgpShades[i] = m_obp0Shades[i] = m_obp1Shades[i] = i;
        m_bgpColours[i] = m_obp0Colours[i] = m_obp1Colours[i] = m_shadeColour[i];
    }

    // A, F, B, C, D, E, H and L keep what the previous run left.
    g_regs.PC = 0x0100;
    g_regs.SP = 0xF000;
    g_regs.IFF = 0;
}

// Every instruction counts one; a line tick follows the instruction that finds the
// countdown at 0. A line runs in stretches within which STAT's mode bits,
// (countdown >> 5) & 3, stay the same: from the countdown down to the next multiple of 32
// (64; 63 to 32; 31 to 0 with a period of 64: modes 2, 1 and 0). Nothing else changes
// those two bits, so they are set once per stretch. Inside a stretch m_lineCountdown holds
// the countdown of the stretch's last slot; OpHalt, the one handler that reads it, is
// given its own slot's countdown (cpu/stretch.h). It is exact again at every stretch's
// end.
//
// Inside the run loop the flags live in the handlers' lazy form (cpu/flags.h); F in g_regs
// is a real byte again whenever the machine is looked at from outside: at every frame
// end, while the frame observer runs, and when the loop returns. Whatever the observer
// changed (registers, memory, the record) is taken up again after it.
//
// m_running is looked at before the first instruction, after every line tick and after
// every stretch (at most 32 instructions). The frame observer is told after the tick into
// line 145 and its interrupt entry. A stop made on this thread comes from the line
// tick (the screen's view at a presented frame), so it takes effect before the next
// instruction. A stop from another thread takes effect within a stretch, which no one can
// tell from "at the next instruction": that thread's store reaches this one after no
// fixed number of instructions either way.
//
// While a tracer is attached (it comes and goes before the first instruction and at frame
// ends, where it is looked for), the machine runs in RunTraced (core/traced_loop.cpp).
void CMachine::RunLoop() {
    m_pFetch = m_pMem;
    u8* fetch = m_pFetch;  // held here: no handler moves the fetch base
    std::memcpy(HeaderOf(m_pMem).ops, m_stretchOps, sizeof m_stretchOps);
    std::memcpy(HeaderOf(m_pMem).cbOps, cpu::kCbStretchOps.data(), sizeof HeaderOf(m_pMem).cbOps);
    CopyAddressSpaceTail(m_pMem);
    m_lineCountdown = m_linePeriod;
    if (m_pTracer) [[unlikely]]
        RunTraced();
    cpu::LoadFlags();
    auto running = [this] { return m_running.load(std::memory_order_relaxed) != 0; };

    while (running()) {
        if (m_lineCountdown == 64) {
            // A whole line of the usual period: its three stretches, written out.
            RunStretch(64, fetch);
            if (!running()) {
                m_lineCountdown = 63;
                break;
            }
            RunStretch(63, fetch);
            if (!running()) {
                m_lineCountdown = 31;
                break;
            }
            RunStretch(31, fetch);
        } else {
            const u16 last = RunStretch(m_lineCountdown, fetch);
            if (last != 0) {
                m_lineCountdown = static_cast<u16>(last - 1);
                continue;
            }
        }
        m_lineCountdown = m_linePeriod;
        const i16 vector = LineTick();
        const bool frameEnded = m_pMem[io::LY] == 145;  // read before the entry's push can store to LY
        if (vector != -1 && (g_regs.IFF & 1)) EnterInterrupt(static_cast<u16>(vector));
        if (frameEnded) {
            cpu::StoreFlags();
            EndFrame();
            if (m_pTracer) [[unlikely]]
                RunTraced();
            m_pFetch = fetch = m_pMem;
            CopyAddressSpaceTail(m_pMem);
            cpu::LoadFlags();
        }
    }
    cpu::StoreFlags();
}

// The stretch from countdown `first` down to the next multiple of 32, on the fetch base;
// returns the countdown of its last slot.
u16 CMachine::RunStretch(u16 first, u8* fetch) {
    const u16 last = first & ~31;
    u8& stat = fetch[io::STAT];
    stat = static_cast<u8>((stat & 0xFC) | ((first >> 5) & 3));
    m_lineCountdown = last;
    const u16 pc = g_regs.PC;
    HeaderOf(fetch).ops[fetch[pc]](fetch, static_cast<u16>(pc + 1), first - last + 1u, g_regs.AF.hi, cpu::g_flags.zsc);
    return last;
}

void CMachine::EndFrame() {
    if (m_pFrameObserver) m_pFrameObserver->FrameEnded(*this, m_framePresented);
}

// The return address is pushed like any other, through the write path; IF and IFF stay
// as they are.
void CMachine::EnterInterrupt(u16 vector) {
    cpu::Cpu c{m_pMem, g_regs.PC, g_regs.AF.hi, cpu::g_flags.zsc};
    cpu::Push(c, g_regs.PC);
    c.Finish();
    g_regs.PC = vector;
}

// HALT waits for the last instruction slot of the line, then enables interrupts.
void CMachine::OpHalt() {
    if (m_lineCountdown != 0)
        --g_regs.PC;
    else
        g_regs.IFF |= 1;
}
