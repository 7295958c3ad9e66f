// What the developer's views (app/tools/) show of a running machine: its state between
// two frames, copied on the emulation thread at a frame end and handed to the
// user-interface thread.
//
// The hand-over is a triple buffer: the emulation thread fills the one buffer it owns and
// swaps it with the one in the middle; the user-interface thread swaps the one it reads
// with the middle one when that holds a newer snapshot. One atomic exchange on each side,
// so no snapshot is ever read while it is written, and neither thread waits for the other.
// Snapshots are taken only while some view wants them; with none, nothing is copied.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "core/machine.h"

// The banks the cartridge's windows show, and how many the cartridge has.
struct SnapshotBanks {
    u32 romLow = 0;   // at 0x0000-0x3FFF
    u32 romHigh = 1;  // at 0x4000-0x7FFF
    i32 ram = -1;     // at 0xA000-0xBFFF; -1: none there
    u32 romCount = 0, ramCount = 0;
};
SnapshotBanks BanksOf(const CMachine& machine);

struct MachineSnapshot {
    u64 frame = 0;   // presented frames of the run before it was taken (0: at the start)
    CpuRegs regs{};  // F is the flag byte, S Z - H - - N C
    u16 lineCountdown = 0;
    SnapshotBanks banks;
    // Shades 0 (lightest) to 3 of colour numbers 0 to 3 under BGP, OBP0 and OBP1.
    std::array<u8, 4> bgpShades{}, obp0Shades{}, obp1Shades{};
    // The background palette is one of the renderer's precomputed shade orders: the screen
    // shows its pixels in frame indices 0 to 3 (shade s as s) instead of 12 to 15.
    bool bgpMatched = false;
    u8 mem[65536] = {};  // the address space as the processor reads it
};

// Copies the machine's state; on the emulation thread between two instructions (a frame
// observer, or before the run).
void TakeSnapshot(const CMachine& machine, u64 frame, MachineSnapshot& out);

class CSnapshotExchange {
public:
    CSnapshotExchange();

    // ---- Any thread ----
    // How many views want snapshots; the emulation thread takes none while it is 0.
    void AddViewer() { m_viewers.fetch_add(1, std::memory_order_relaxed); }
    void RemoveViewer() { m_viewers.fetch_sub(1, std::memory_order_relaxed); }
    bool Wanted() const { return m_viewers.load(std::memory_order_relaxed) > 0; }

    // ---- Emulation thread ----
    // The buffer to fill; it stays this thread's until Publish.
    MachineSnapshot& Back() { return *m_buffers[m_back]; }
    // Makes the filled buffer the newest snapshot.
    void Publish();

    // ---- User-interface thread ----
    // The newest snapshot when one was published since the last call, else null. It is
    // this thread's to read until the next call.
    const MachineSnapshot* TakeNewest();
    // Forgets what was published; only while no emulation thread can publish.
    void Clear();

private:
    static constexpr u8 kFresh = 0x4;  // in m_middle: published and not yet taken
    std::array<std::unique_ptr<MachineSnapshot>, 3> m_buffers;
    u8 m_back = 0;                // emulation thread's
    u8 m_front = 1;               // user-interface thread's
    std::atomic<u8> m_middle{2};  // the buffer between them, with kFresh
    std::atomic<int> m_viewers{0};
};

// The frame observer that takes the snapshots: at the start of a run and at the end of
// every presented frame, while the exchange has viewers. `published` is told after each
// one (on the emulation thread; it must return at once, e.g. wake the user-interface thread).
class CSnapshotTaker : public IFrameObserver {
public:
    explicit CSnapshotTaker(CSnapshotExchange& exchange, std::function<void()> published = {})
        : m_exchange(exchange), m_published(std::move(published)) {}

    void RunStarting(CMachine& machine) override;
    void FrameEnded(CMachine& machine, bool presented) override;
    // A snapshot now, wanted or not (a view opened while the machine waits paused).
    void Take(const CMachine& machine);

private:
    CSnapshotExchange& m_exchange;
    std::function<void()> m_published;
    u64 m_presented = 0;
};
