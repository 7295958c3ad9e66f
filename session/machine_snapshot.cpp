#include "session/machine_snapshot.h"

#include <cstring>

// Bank 0 is always at the bottom; a cartridge without RAM has none in its window (which
// is plain memory then).
SnapshotBanks BanksOf(const CMachine& machine) {
    const u32 ramCount = static_cast<u32>(machine.m_ramBankCount);
    return {0, machine.m_romBank, ramCount ? machine.m_ramBank : -1, static_cast<u32>(machine.m_romBankCount),
            ramCount};
}

void TakeSnapshot(const CMachine& machine, u64 frame, MachineSnapshot& out) {
    out.frame = frame;
    out.regs = g_regs;
    out.lineCountdown = machine.m_lineCountdown;
    out.banks = BanksOf(machine);
    std::memcpy(out.bgpShades.data(), machine.m_bgpShades, 4);
    std::memcpy(out.obp0Shades.data(), machine.m_obp0Shades, 4);
    std::memcpy(out.obp1Shades.data(), machine.m_obp1Shades, 4);
    out.bgpMatched = machine.m_bgpIsKnown != 0;
    std::memcpy(out.mem, machine.m_pMem, sizeof out.mem);
}

CSnapshotExchange::CSnapshotExchange() {
    for (auto& buffer : m_buffers) buffer = std::make_unique<MachineSnapshot>();
}

void CSnapshotExchange::Publish() {
    // Release: the filled buffer is complete before it is seen; acquire: the buffer taken
    // back is no longer read.
    m_back = m_middle.exchange(static_cast<u8>(m_back | kFresh), std::memory_order_acq_rel) & 3;
}

const MachineSnapshot* CSnapshotExchange::TakeNewest() {
    if (!(m_middle.load(std::memory_order_relaxed) & kFresh)) return nullptr;
    m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & 3;
    return m_buffers[m_front].get();
}

void CSnapshotExchange::Clear() { m_middle.fetch_and(static_cast<u8>(~kFresh), std::memory_order_relaxed); }

void CSnapshotTaker::RunStarting(CMachine& machine) {
    m_presented = 0;
    if (m_exchange.Wanted()) Take(machine);
}

void CSnapshotTaker::FrameEnded(CMachine& machine, bool presented) {
    if (!presented) return;
    ++m_presented;
    if (m_exchange.Wanted()) Take(machine);
}

void CSnapshotTaker::Take(const CMachine& machine) {
    TakeSnapshot(machine, m_presented, m_exchange.Back());
    m_exchange.Publish();
    if (m_published) m_published();
}
