// CMachine: one emulated console running one cartridge.
//
// The machine owns the flat 64 KB address space, the cartridge's bank blocks, the
// dispatch tables, the tile-row table and the diagnostic log. The processor registers
// live in the process-wide g_regs (cpu/cpu_regs.h). Time is counted in instructions:
// a line tick follows every 65th instruction, and a frame is 154 lines.
//
// Threads: the machine runs on one emulation thread. Another thread may write
// m_running (0 stops the run loop before its next instruction), m_joypad and
// m_refreshRate at any time; those three are atomics, everything else belongs to the
// emulation thread once LoadAndRun has started.
#pragma once

#include <atomic>
#include <cstring>
#include <string>

#include "base/types.h"
#include "core/diag_log.h"
#include "cpu/cpu_regs.h"

class CScreenWnd;
class IBankController;
class ISoundListener;
struct BgLine;

// Addresses of the I/O registers the machine gives a meaning to.
namespace io {
inline constexpr u16 P1 = 0xFF00;
inline constexpr u16 SB = 0xFF01;
inline constexpr u16 SC = 0xFF02;
inline constexpr u16 DIV = 0xFF04;
inline constexpr u16 TIMA = 0xFF05;
inline constexpr u16 TMA = 0xFF06;
inline constexpr u16 TAC = 0xFF07;
inline constexpr u16 IF = 0xFF0F;
inline constexpr u16 LCDC = 0xFF40;
inline constexpr u16 STAT = 0xFF41;
inline constexpr u16 SCY = 0xFF42;
inline constexpr u16 SCX = 0xFF43;
inline constexpr u16 LY = 0xFF44;
inline constexpr u16 LYC = 0xFF45;
inline constexpr u16 DMA = 0xFF46;
inline constexpr u16 BGP = 0xFF47;
inline constexpr u16 OBP0 = 0xFF48;
inline constexpr u16 OBP1 = 0xFF49;
inline constexpr u16 WY = 0xFF4A;
inline constexpr u16 WX = 0xFF4B;
inline constexpr u16 IE = 0xFFFF;
}  // namespace io

// The largest refresh rate the programs give a machine (the headless tool's --refresh; the
// window's is at most 8): a state's frame-skip countdown is held to it.
inline constexpr u32 kMaxRefreshRate = 255;

inline constexpr u32 kRomBankSize = 16384;
inline constexpr u32 kRamBankSize = 8192;
inline constexpr u32 kMaxBanks = 256;
inline constexpr u32 kTileRowSectionBytes = 65536 * 8;
inline constexpr u32 kTileRowTableBytes = 3 * kTileRowSectionBytes;

// Process-wide counters of the line tick; they carry over from one machine to the next.
// Hidden, as g_regs is (cpu/operands.h): reached directly, not through a loaded address.
extern i32 g_timerCountdown [[gnu::visibility("hidden")]];
extern i32 g_frameSkipCountdown [[gnu::visibility("hidden")]];
extern i32 g_frameCounter [[gnu::visibility("hidden")]];

class CMachine;

// Told at the end of every emulated frame, on the emulation thread: after the line tick
// that starts line 145 (where a shown frame is presented) and the interrupt it raised,
// before the next instruction. The machine is then between two instructions with nothing
// half done, so this is where its state may be taken or put back, where buttons change
// on a frame boundary and where the pace of the emulation is kept. Clearing m_running
// here ends the run before the next instruction.
class IFrameObserver {
public:
    virtual ~IFrameObserver() = default;
    // presented: this frame was shown (not skipped by the refresh rate).
    virtual void FrameEnded(CMachine& machine, bool presented) = 0;
    // Once, after the reset and before the first instruction, with the machine in the same
    // between-instructions condition.
    virtual void RunStarting(CMachine&) {}
    // Once, after the run (also one that never started: a refused image), before the
    // machine is destroyed; told by whoever ran it (session/emulation_thread.h).
    virtual void RunEnded(CMachine&) {}
};

// Told of every instruction while attached (SetTracer): the instruction trace. The machine
// then runs one instruction at a time, on the same handlers as always, so the trace shows
// what an untraced run does; the registers are in g_regs, F as its byte.
class IInstructionTracer {
public:
    virtual ~IInstructionTracer() = default;
    // Before the instruction at g_regs.PC; m_lineCountdown is its slot's countdown.
    virtual void Instruction(const CMachine& machine) = 0;
    // An interrupt is entered at the vector; g_regs.PC is still the return address.
    virtual void InterruptEntered(const CMachine& machine, u16 vector) = 0;
};

// How the battery file fared when the machine stored it (at its destruction): told to
// whoever set CMachine::m_pBatteryReport, since the machine is gone by the time anyone
// could ask it.
struct BatteryReport {
    bool failed = false;   // battery RAM was to be stored and could not be: the previous file is kept
    std::string savePath;  // the battery file
    std::string reason;    // why, in a few words
};

using OpHandler = void (CMachine::*)();
// A handler as the run loop's stretches call it (cpu/stretch.h): the address space, PC
// (past the opcode), the instructions left in the stretch (this one included), A and the
// flags' zsc (cpu/flags.h).
using StretchOp = void (*)(u8* mem, u64 pc, u32 left, u64 a, u64 zsc);

// What lies in front of the 64 KB address space (m_pMem), in the same block: the machine
// and the run loop's dispatch table. A stretch's handlers reach both from the base they
// already hold, so no host register is spent on the machine.
struct AddressSpaceHeader {
    CMachine* machine;
    u64 unused;            // keeps the address space on 16 bytes
    StretchOp cbOps[256];  // by the byte after 0xCB (cpu/ops_cb.cpp)
    StretchOp ops[256];    // by opcode
};

namespace cpu {
struct Cpu;
}

// The refresh rate a machine starts with when its owner hands in none.
inline constexpr u32 kDefaultRefreshRate = 4;

class CMachine {
public:
    // refreshRate: the frames skipped between two presented ones, from the owner's settings
    // or options; the machine reads no settings of its own.
    CMachine(CScreenWnd* pScreen, const char* path, u32 refreshRate = kDefaultRefreshRate);
    ~CMachine();
    CMachine(const CMachine&) = delete;
    CMachine& operator=(const CMachine&) = delete;

    // Loads the cartridge and its battery RAM, resets the hardware and runs until
    // m_running is cleared. 0 when the image was rejected (nothing ran), else 1.
    int LoadAndRun();
    void RunLoop();

    // Set before LoadAndRun; null: nobody is told.
    void SetFrameObserver(IFrameObserver* observer) { m_pFrameObserver = observer; }
    // Set before the first instruction (RunStarting at the latest) or between two frames;
    // null: no one hears the sound registers' stores (core/sound_listener.h).
    void SetSoundListener(ISoundListener* listener) { m_pSoundListener = listener; }
    ISoundListener* SoundListener() const { return m_pSoundListener; }
    // On the emulation thread, before LoadAndRun or from the frame observer; it takes effect
    // from the next instruction. Null: no tracing, the run loop's own pace.
    void SetTracer(IInstructionTracer* tracer) { m_pTracer = tracer; }

    // Write path: every store of the processor goes through WriteByte.
    void WriteByte(u16 address, u8 value);
    void WriteHigh(u16 address, u8 value);
    [[gnu::noinline]] void WriteRomThroughController(u16 address, u8 value);
    // WriteByte's out-of-line part: 0x0000-0x7FFF and 0xFF00-0xFFFF.
    void WriteSpecial(u16 address, u8 value);
    // What a bank controller (core/bank_controller.h) maps: the ROM bank at 0x4000-0x7FFF,
    // the RAM bank in the window at 0xA000-0xBFFF (the window's contents go back to their
    // block first). A bank without a block reads 0xFF.
    void MapRomBank(u8 bank);
    void MapRamBank(u8 bank);

    i16 LineTick();

    bool LoadCartridge();
    void LoadBatteryRam();
    // False when battery RAM was to be stored and could not be (logged "FAILED").
    bool StoreBatteryRam();
    // The battery file is left exactly as it is: nothing is stored at the destruction.
    // For a run that must leave no trace, such as one whose state could not be put in.
    void SkipBatteryStore();
    // Why LoadCartridge refused the image, in a few words for a message; empty while it
    // has not.
    const std::string& RejectionReason() const { return m_rejectionReason; }

    void BuildOpTables();
    void BuildTileRowTable();
    void RefreshShadeTable();
    // Decodes one section of the tile-row table anew from m_shadeOrders.
    void FillTileRowSection(int section);
    void RenderLine(u8 line);
    void RenderSprites();

    // Special handlers of the dispatch tables.
    void OpHalt();
    void OpUnrecognized();
    void OpUnrecognizedED();
    void OpPrefixCB();
    void OpPrefixED();

    // ---- The machine record, in declaration order ----
    std::atomic<u8> m_running;
    std::atomic<u32> m_refreshRate;
    std::atomic<u8> m_joypad;
    CScreenWnd* m_pScreen;
    CDiagLog m_log;
    u8* m_pFetch;
    u8* m_pMem;
    u32 m_timerPeriod;
    char* m_savePath;
    u16 m_lineCountdown;
    char* m_cartPath;
    OpHandler m_opTable[256];  // one instruction at a time: the tests' reference dispatch; RunLoop uses m_stretchOps
    OpHandler m_opTableED[256];
    u16 m_linePeriod;
    u8 m_serialData;
    u8 m_isMbc2;
    u8* m_romBanks[kMaxBanks];
    u8 m_romBank;
    u8 m_romBankMask;
    i32 m_romBankCount;
    u8* m_ramBanks[kMaxBanks];
    u8 m_ramBank;
    u8 m_ramBankMask;
    i32 m_ramBankCount;
    u8* m_pFrame;
    u8 m_shadeColour[4];
    u8 m_bgpShades[4];
    u8 m_obp0Shades[4];
    u8 m_obp1Shades[4];
    u8 m_bgpColours[4];
    u8 m_obp0Colours[4];
    u8 m_obp1Colours[4];
    u8 m_shadeOrders[3][4];
    u32 m_bgpIsKnown;
    u32 m_bgpKnownIndex;
    i32 m_bgpUsage[256];
    u32 m_bgpCode;
    u8* m_pTileRows;
    u8* m_pTileData;
    u8* m_pBgMap;
    u8* m_pWinMap;
    u8 m_spritesSeen;

    // The run loop's form of every m_opTable entry, filled by BuildOpTables from the same
    // opcode map; RunLoop copies it into the address space's header.
    StretchOp m_stretchOps[256];

    // Behind the 64 KB lies a copy of the first kAddressSpaceTail bytes (ROM, which no
    // store changes), so that a stretch reads on past 0xFFFF without wrapping PC at every
    // instruction: within a stretch (at most 32 instructions of at most 3 bytes, the
    // prefixed ones included) PC runs on at most that far.
    static constexpr u32 kAddressSpaceTail = 256;
    // Copies the first `count` bytes behind the address space (loading, RunLoop, and
    // wherever the memory may have been changed from outside).
    static void CopyAddressSpaceTail(u8* mem, u32 count = kAddressSpaceTail) { std::memcpy(mem + 65536, mem, count); }

    // The address space with its header (AddressSpaceHeader) in front, all bytes 0; null
    // when out of memory. FreeAddressSpace takes such a block back (null: nothing).
    static u8* NewAddressSpace(CMachine* machine);
    static void FreeAddressSpace(u8* mem);
    [[gnu::always_inline]] static AddressSpaceHeader& HeaderOf(u8* mem) {
        return *reinterpret_cast<AddressSpaceHeader*>(mem - sizeof(AddressSpaceHeader));
    }

    // The frame that ended at the last tick into line 145 was shown; set by the line tick.
    bool m_framePresented = false;
    IFrameObserver* m_pFrameObserver = nullptr;
    ISoundListener* m_pSoundListener = nullptr;
    IInstructionTracer* m_pTracer = nullptr;

    // Reports of opcodes without an instruction made so far; they stop at a limit.
    u32 m_unrecognizedReports = 0;
    // The battery file is there but could not be read, or is no regular file: it is
    // never replaced.
    bool m_keepBatteryFile = false;
    std::string m_rejectionReason;
    // Set before the run; StoreBatteryRam fills it in. Null: only the log is told.
    BatteryReport* m_pBatteryReport = nullptr;
    // The cartridge type's bank switching, chosen by the loader; null before it has read
    // the header (stores to ROM then do nothing).
    const IBankController* m_pBankController = nullptr;

    // An instruction handler of m_opTable: the body (cpu/ops_*.h) run on PC, A and the
    // flags taken from g_regs and put back (cpu::Cpu::FromRegs, ToRegs). Only m_opTable's
    // one-at-a-time dispatch uses it; the run loop runs the same bodies in stretches.
    template <void (*Body)(cpu::Cpu&)>
    void Exec();

    // Push's out-of-line part, for a byte that leaves plain memory (cpu/operands.h).
    void PushSpecial(u16 sp, u16 value);

    // 0x8000-0xFEFF: video RAM, the cartridge RAM window, work RAM, the plain memory
    // above it and the sprite table simply store the byte.
    static bool IsPlainMemory(u16 address) { return static_cast<u16>(address - 0x8000) < 0x7F00; }

private:
    void ResetHardware();
    void EnterInterrupt(u16 vector);
    void EndFrame();
    [[gnu::always_inline]] inline u16 RunStretch(u16 first, u8* fetch);
    [[gnu::noinline]] void RunTraced();
    [[gnu::noinline]] void FinishFrame(bool displayOn);
    [[gnu::noinline]] i16 StartVerticalBlank(u8 statMask, bool displayOn);
    [[gnu::noinline]] i16 RenderLineThen(u8 line, i16 vector);
    [[gnu::always_inline]] inline i16 LineRequests(u8* mem, u8 statMask, bool displayOn, u8 ly, i16 vector);
    void WriteJoypadSelect(u8 value);
    [[gnu::noinline]] void TellSound(u16 address, u8 value);
    void WriteBgp(u8 value);
    void DecodePalette(u8 value, u8* shades, u8* colours) const;
    void LogUnrecognized(u16 address);
    bool Reject(const std::string& reason);
    bool ReportBatteryFailure(const std::string& reason);
    void DrawBgAligned(u8* row, const BgLine& line);
    void DrawBgShifted(u8* row, const BgLine& line, u32 fine);
    template <bool palettePass>
    void DrawWindow(u8* row, u8 line, const u8* section);
};

// Plain memory stores the byte after one compare; ROM addresses and the I/O page are
// decided out of line.
inline void CMachine::WriteByte(u16 address, u8 value) {
    if (IsPlainMemory(address)) {
        m_pMem[address] = value;
        return;
    }
    WriteSpecial(address, value);
}

// Stores to ROM are rare next to those to the I/O page, so they take the controller's
// indirect call.
[[gnu::noinline]] inline void CMachine::WriteSpecial(u16 address, u8 value) {
    if (address >= 0xE000) {
        WriteHigh(address, value);  // 0xFF00-0xFFFF: I/O registers, high RAM, IE
        return;
    }
    WriteRomThroughController(address, value);  // 0x0000-0x7FFF
}
