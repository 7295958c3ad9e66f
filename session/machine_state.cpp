// The state format, version 2: a 40-byte header, the body, and a CRC-32 of everything
// before it (version 1: no CRC). Little-endian, fixed widths, no padding;
// docs/state_format.md lists every field with its offset.
#include "session/machine_state.h"

#include <zlib.h>

#include <cstring>

#include "core/machine.h"
#include "video/screen_wnd.h"

namespace {
constexpr u8 kMagic[8] = {'B', 'R', 'K', 'S', 'T', 'A', 'T', 'E'};
// 8 + 4 + 4 + 20 + 4 bytes, which puts the version at offset 8, the length at 12, the SHA-1 at 16
// and the RAM bank count at 36; LoadState reads them at these offsets.
constexpr std::size_t kHeaderBytes = 40;   // magic, version, length, SHA-1, RAM bank count
constexpr std::size_t kChecksumBytes = 4;  // from version 2 on
constexpr u16 kMemoryStart = 0x8000;       // below it: ROM, which comes from the image
constexpr std::size_t kMemoryBytes = 0x10000 - kMemoryStart;

// The fields of the body before its three blocks, as they are in the machine.
struct StateFields {
    u16 af, bc, de, hl, sp, pc;
    u8 iff;
    i32 timerCountdown, frameSkipCountdown, frameCounter;
    u8 joypad, serialData, romBank, ramBank, spritesSeen;
    u16 lineCountdown;
    u32 timerPeriod;
    // Stored as addresses because a pointer means nothing in another run; AddressOf and
    // ApplyFields convert between the two.
    u16 tileData, bgMap, winMap;  // addresses the three bases point at
    u8 shadeColour[4], bgpShades[4], obp0Shades[4], obp1Shades[4];
    u8 bgpColours[4], obp0Colours[4], obp1Colours[4];
    u8 shadeOrders[3][4];
    u32 bgpIsKnown, bgpKnownIndex, bgpCode;
    i32 bgpUsage[256];
};

// One list of the fields, in their order in the body, for writing and for reading.
template <class Io>
constexpr void VisitFields(Io& io, StateFields& f) {
    // The order of these visits is the file layout. Moving, adding or dropping one shifts every
    // later field, and the size assertion below does not notice two fields of equal width trading
    // places.
    for (u16* reg : {&f.af, &f.bc, &f.de, &f.hl, &f.sp, &f.pc}) io.Word(*reg);
    io.Byte(f.iff);
    for (i32* counter : {&f.timerCountdown, &f.frameSkipCountdown, &f.frameCounter}) io.Long(*counter);
    for (u8* byte : {&f.joypad, &f.serialData, &f.romBank, &f.ramBank, &f.spritesSeen}) io.Byte(*byte);
    io.Word(f.lineCountdown);
    io.Long(f.timerPeriod);
    for (u16* base : {&f.tileData, &f.bgMap, &f.winMap}) io.Word(*base);
    for (u8* table : {f.shadeColour, f.bgpShades, f.obp0Shades, f.obp1Shades, f.bgpColours, f.obp0Colours,
                      f.obp1Colours, f.shadeOrders[0], f.shadeOrders[1], f.shadeOrders[2]})
        for (int i = 0; i < 4; ++i) io.Byte(table[i]);
    for (u32* word : {&f.bgpIsKnown, &f.bgpKnownIndex, &f.bgpCode}) io.Long(*word);
    for (i32& count : f.bgpUsage) io.Long(count);
}

// Writes to a buffer without checking its end, so the caller must have sized it. It shares the
// names Byte, Word and Long with Reader and Counter, which lets VisitFields work with each of the
// three.
class Writer {
public:
    explicit Writer(u8* out) : m_out(out) {}
    void Byte(u8 value) { *m_out++ = value; }
    void Word(u16 value) {
        Byte(static_cast<u8>(value));
        Byte(static_cast<u8>(value >> 8));
    }
    template <class T>
    void Long(T value) {
        // Converted to unsigned first, so a negative counter is stored in two's complement: -2
        // becomes FE FF FF FF.
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<u8>(static_cast<u32>(value) >> shift));
    }
    void Block(const u8* data, std::size_t size) {
        std::memcpy(m_out, data, size);
        m_out += size;
    }
    u8* At() const { return m_out; }

private:
    u8* m_out;
};

// Reads from a span whose size the caller has checked.
class Reader {
public:
    explicit Reader(const u8* in) : m_in(in) {}
    void Byte(u8& value) { value = *m_in++; }
    void Word(u16& value) {
        value = static_cast<u16>(m_in[0] | m_in[1] << 8);
        m_in += 2;
    }
    template <class T>
    void Long(T& value) {
        // Each byte is widened to u32 before its shift; as a plain int, a top byte of 0x80 or more
        // would be shifted into the sign bit.
        value = static_cast<T>(u32{m_in[0]} | u32{m_in[1]} << 8 | u32{m_in[2]} << 16 | u32{m_in[3]} << 24);
        m_in += 4;
    }
    // Returns a pointer into the source instead of copying, valid only as long as the caller's
    // span is.
    const u8* Block(std::size_t size) {
        const u8* const block = m_in;
        m_in += size;
        return block;
    }

private:
    const u8* m_in;
};

// The bytes VisitFields reads or writes (1118), counted by visiting once.
class Counter {
public:
    constexpr void Byte(u8) { bytes += 1; }
    constexpr void Word(u16) { bytes += 2; }
    template <class T>
    constexpr void Long(T) {
        bytes += 4;
    }
    std::size_t bytes = 0;
};

constexpr std::size_t kFieldBytes = [] {
    // Zeroed because the visit reads every field to pass it by value, and a constant expression
    // may not read an uninitialised one.
    StateFields fields{};
    Counter counter;
    VisitFields(counter, fields);
    return counter.bytes;
}();
// 12 for the registers, 1 for the flag, 12 for the counters, 5 single bytes, 2, 4, 6 for the
// bases, 40 for the ten tables, 12 and 1024 for the usage counts make 1118.
static_assert(kFieldBytes == 1118, "the layout docs/state_format.md gives");

// The pointer must lie within the machine's 64 KiB address space; the result is its offset from
// the start.
u16 AddressOf(const CMachine& m, const u8* pointer) { return static_cast<u16>(pointer - m.m_pMem); }

StateFields FieldsOf(const CMachine& m) {
    StateFields f;
    f.af = g_regs.AF.w;
    f.bc = g_regs.BC.w;
    f.de = g_regs.DE.w;
    f.hl = g_regs.HL.w;
    f.sp = g_regs.SP;
    f.pc = g_regs.PC;
    f.iff = g_regs.IFF;
    f.timerCountdown = g_timerCountdown;
    f.frameSkipCountdown = g_frameSkipCountdown;
    f.frameCounter = g_frameCounter;
    f.joypad = m.m_joypad.load(std::memory_order_relaxed);
    f.serialData = m.m_serialData;
    f.romBank = m.m_romBank;
    f.ramBank = m.m_ramBank;
    f.spritesSeen = m.m_spritesSeen;
    f.lineCountdown = m.m_lineCountdown;
    f.timerPeriod = m.m_timerPeriod;
    f.tileData = AddressOf(m, m.m_pTileData);
    f.bgMap = AddressOf(m, m.m_pBgMap);
    f.winMap = AddressOf(m, m.m_pWinMap);
    std::memcpy(f.shadeColour, m.m_shadeColour, 4);
    std::memcpy(f.bgpShades, m.m_bgpShades, 4);
    std::memcpy(f.obp0Shades, m.m_obp0Shades, 4);
    std::memcpy(f.obp1Shades, m.m_obp1Shades, 4);
    std::memcpy(f.bgpColours, m.m_bgpColours, 4);
    std::memcpy(f.obp0Colours, m.m_obp0Colours, 4);
    std::memcpy(f.obp1Colours, m.m_obp1Colours, 4);
    std::memcpy(f.shadeOrders, m.m_shadeOrders, sizeof f.shadeOrders);
    f.bgpIsKnown = m.m_bgpIsKnown;
    f.bgpKnownIndex = m.m_bgpKnownIndex;
    f.bgpCode = m.m_bgpCode;
    std::memcpy(f.bgpUsage, m.m_bgpUsage, sizeof f.bgpUsage);
    return f;
}

// The shades and colours a palette register's value gives, as the write path decodes them.
bool DecodedFrom(u8 value, const u8* shades, const u8* colours, const u8* shadeColour) {
    // Colour number i has its shade in bits 2i and 2i + 1. The value 0xE4 gives shades 0, 1, 2, 3
    // and, with the fixed shade colours, colours 12, 13, 14, 15; 0x1B gives both in reverse.
    for (int i = 0; i < 4; ++i) {
        const u8 shade = (value >> (2 * i)) & 3;
        if (shades[i] != shade || colours[i] != shadeColour[shade]) return false;
    }
    return true;
}

// The name of the first field that holds a value the machine can never give it, or null:
// each is held to its range, and where one follows from another (a palette from its
// register, a base from LCDC, the timer period from TAC), to that. The renderers and the
// line tick index tables with several of them. memory: the state's 0x8000-0xFFFF.
const char* ImpossibleField(const StateFields& f, const u8* memory, const CMachine& m) {
    // Rows 0 and 1 of the shade orders never vary; only row 2 may differ from state to state.
    static constexpr u8 kFixedOrders[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    static constexpr u8 kShadeColour[4] = {12, 13, 14, 15};
    // 4 is no shade, so a row of these can never equal a decoded palette, and a state claiming a
    // match with such a row is refused.
    static constexpr u8 kNoOrder[4] = {4, 4, 4, 4};
    static constexpr u32 kTimerPeriods[4] = {64, 1, 4, 16};  // by TAC's clock select
    // Reads the registers from the state being checked, not from the machine, which still holds
    // its old ones. Address 0xFF40 is found at offset 0x7F40 of the block.
    const auto reg = [memory](u16 address) { return memory[address - kMemoryStart]; };
    const u8 lcdc = reg(io::LCDC);

    // The order of the tests matters: the shade colours are held to their fixed values before the
    // palettes are compared through them, and the known index is bounded before it picks a row of
    // the shade orders.
    if (f.iff > 1) return "interrupt flag";
    if (f.timerCountdown < 1 || f.timerCountdown > 64) return "timer countdown";
    if (f.frameSkipCountdown < 0 || f.frameSkipCountdown > static_cast<i32>(kMaxRefreshRate) + 1)
        return "frame skip countdown";
    if (f.frameCounter < 0 || f.frameCounter > 99) return "frame counter";
    // The mask is the only bound here; a bank number with no ROM block behind it passes, and
    // RestoreStateBody then fills the window with 0xFF.
    if (f.romBank > m.m_romBankMask) return "ROM bank";
    if (f.ramBank > m.m_ramBankMask) return "RAM bank";
    if (f.spritesSeen != 0 && f.spritesSeen != 2) return "sprite flag";
    if (f.lineCountdown > m.m_linePeriod) return "line countdown";
    if (reg(io::LY) > 153) return "line number";
    // Only the low two bits of TAC count: a TAC of 5 selects entry 1, so the period must be 1.
    if (f.timerPeriod != kTimerPeriods[reg(io::TAC) & 3]) return "timer period";
    // An LCDC of 0x91 has bit 4 set and bits 3 and 6 clear, so it demands tile data at 0x8000 and
    // both maps at 0x9800.
    if (f.tileData != ((lcdc & 0x10) ? 0x8000 : 0x8800)) return "tile data base";
    if (f.bgMap != ((lcdc & 0x08) ? 0x9C00 : 0x9800) || f.winMap != ((lcdc & 0x40) ? 0x9C00 : 0x9800))
        return "tile map";
    if (std::memcmp(f.shadeColour, kShadeColour, 4) != 0) return "shade colours";
    if (!DecodedFrom(reg(io::BGP), f.bgpShades, f.bgpColours, f.shadeColour) ||
        !DecodedFrom(reg(io::OBP0), f.obp0Shades, f.obp0Colours, f.shadeColour) ||
        !DecodedFrom(reg(io::OBP1), f.obp1Shades, f.obp1Colours, f.shadeColour))
        return "palette";
    if (std::memcmp(f.shadeOrders, kFixedOrders, sizeof kFixedOrders) != 0) return "shade order";
    // Row 2 is either all 4s or made of shades 0 to 3; a mixture is refused.
    if (std::memcmp(f.shadeOrders[2], kNoOrder, 4) != 0)
        for (const u8 shade : f.shadeOrders[2])
            if (shade > 3) return "shade order";
    // Matched: to the order it names; unmatched: index 0.
    if (f.bgpIsKnown > 1 || f.bgpKnownIndex > 2 || f.bgpCode > 255 || (f.bgpIsKnown == 0 && f.bgpKnownIndex != 0) ||
        (f.bgpIsKnown == 1 && std::memcmp(f.bgpShades, f.shadeOrders[f.bgpKnownIndex], 4) != 0))
        return "background palette match";
    for (const i32 count : f.bgpUsage)
        if (count < 0) return "background palette count";
    return nullptr;
}

// Takes the fields unchecked, so they must have passed ImpossibleField for this machine: bases are
// added to the memory pointer and bank numbers are used as indices afterwards.
void ApplyFields(CMachine& m, const StateFields& f) {
    g_regs.AF.w = f.af;
    g_regs.BC.w = f.bc;
    g_regs.DE.w = f.de;
    g_regs.HL.w = f.hl;
    g_regs.SP = f.sp;
    g_regs.PC = f.pc;
    g_regs.IFF = f.iff;
    // These countdowns and the registers are globals, not members of the machine, so restoring a
    // state replaces them for the whole process.
    g_timerCountdown = f.timerCountdown;
    g_frameSkipCountdown = f.frameSkipCountdown;
    g_frameCounter = f.frameCounter;
    m.m_joypad.store(f.joypad, std::memory_order_relaxed);
    m.m_serialData = f.serialData;
    m.m_romBank = f.romBank;
    m.m_ramBank = f.ramBank;
    m.m_spritesSeen = f.spritesSeen;
    m.m_lineCountdown = f.lineCountdown;
    m.m_timerPeriod = f.timerPeriod;
    m.m_pTileData = m.m_pMem + f.tileData;
    m.m_pBgMap = m.m_pMem + f.bgMap;
    m.m_pWinMap = m.m_pMem + f.winMap;
    std::memcpy(m.m_shadeColour, f.shadeColour, 4);
    std::memcpy(m.m_bgpShades, f.bgpShades, 4);
    std::memcpy(m.m_obp0Shades, f.obp0Shades, 4);
    std::memcpy(m.m_obp1Shades, f.obp1Shades, 4);
    std::memcpy(m.m_bgpColours, f.bgpColours, 4);
    std::memcpy(m.m_obp0Colours, f.obp0Colours, 4);
    std::memcpy(m.m_obp1Colours, f.obp1Colours, 4);
    // The tile-row table follows the favourite order: decoded anew only when it differs.
    if (std::memcmp(m.m_shadeOrders[2], f.shadeOrders[2], 4) != 0) {
        // Rows 0 and 1 are not copied, since ImpossibleField has already held them to the fixed
        // orders.
        std::memcpy(m.m_shadeOrders[2], f.shadeOrders[2], 4);
        m.FillTileRowSection(2);
    }
    m.m_bgpIsKnown = f.bgpIsKnown;
    m.m_bgpKnownIndex = f.bgpKnownIndex;
    m.m_bgpCode = f.bgpCode;
    std::memcpy(m.m_bgpUsage, f.bgpUsage, sizeof f.bgpUsage);
}

// Goes byte by byte through Reader, so neither the alignment of the position nor the host's byte
// order matters; four bytes must be readable there.
u32 GetLong(const u8* at) {
    u32 value;
    Reader reader(at);
    reader.Long(value);
    return value;
}
}  // namespace

// Hashes the ROM banks in ascending order, each at its full size. The digest is computed afresh on
// every call, so each save and each load that gets this far reads the whole image.
Sha1Digest CartridgeHash(const CMachine& machine) {
    CSha1 sha;
    for (i32 bank = 0; bank < machine.m_romBankCount; ++bank) sha.Update(machine.m_romBanks[bank], kRomBankSize);
    return sha.Finish();
}

// Depends on the cartridge only through its RAM bank count. Without RAM it is 1118 + 32768 bytes
// and the frame.
std::size_t StateBodySize(const CMachine& machine) {
    return kFieldBytes + kMemoryBytes + kFrameBytes +
           std::size_t{kRamBankSize} * static_cast<u32>(machine.m_ramBankCount);
}

// The body must have room for StateBodySize bytes, which is not checked here. The blocks follow
// the fields in the order RestoreStateBody reads them: memory, frame, RAM banks.
void CaptureStateBody(const CMachine& machine, std::span<u8> body) {
    StateFields fields = FieldsOf(machine);
    Writer writer(body.data());
    VisitFields(writer, fields);
    writer.Block(machine.m_pMem + kMemoryStart, kMemoryBytes);
    writer.Block(machine.m_pFrame, kFrameBytes);
    // Every bank as its block holds it; the mapped bank's live contents are in the
    // address space at 0xA000, already above.
    for (i32 bank = 0; bank < machine.m_ramBankCount; ++bank) writer.Block(machine.m_ramBanks[bank], kRamBankSize);
}

// Every check comes before the first change, so a false return leaves the machine as it was, with
// reason set.
bool RestoreStateBody(CMachine& machine, std::span<const u8> body, std::string& reason) {
    // This exact match is what allows Reader to go without bounds checks, and what makes the RAM
    // bank loop at the end stop just at the end of the body.
    if (body.size() != StateBodySize(machine)) {
        reason = "the state does not fit this cartridge's memory";
        return false;
    }
    StateFields fields;
    Reader reader(body.data());
    VisitFields(reader, fields);
    // The memory block starts right after the fields, so the registers in it can be checked in
    // place before anything is copied.
    if (const char* field = ImpossibleField(fields, body.data() + kFieldBytes, machine)) {
        reason = std::string("the state holds an impossible ") + field;
        return false;
    }
    const u8* const memory = reader.Block(kMemoryBytes);
    const u8* const frame = reader.Block(kFrameBytes);

    // Must come before the ROM window is filled, which goes by the machine's new m_romBank.
    ApplyFields(machine, fields);
    // A plain copy sets the registers without what a write by the processor would trigger. The
    // palettes, bases and timer period that depend on them therefore come from the fields, already
    // checked against these same registers.
    std::memcpy(machine.m_pMem + kMemoryStart, memory, kMemoryBytes);
    // 0x4000-0x7FFF: the mapped ROM bank, as the write path maps it.
    if (const u8* const rom = machine.m_romBanks[machine.m_romBank])
        std::memcpy(machine.m_pMem + 0x4000, rom, kRomBankSize);
    else
        std::memset(machine.m_pMem + 0x4000, 0xFF, kRomBankSize);
    std::memcpy(machine.m_pFrame, frame, kFrameBytes);
    // The mapped bank is not copied on to 0xA000: the memory block has brought its live contents,
    // which the bank's own block may not yet hold.
    for (i32 bank = 0; bank < machine.m_ramBankCount; ++bank)
        std::memcpy(machine.m_ramBanks[bank], reader.Block(kRamBankSize), kRamBankSize);
    return true;
}

// The inner call with a null buffer returns zlib's starting value; the outer one runs over the
// covered bytes.
u32 StateChecksum(std::span<const u8> covered) {
    return static_cast<u32>(crc32(crc32(0, nullptr, 0), covered.data(), static_cast<uInt>(covered.size())));
}

// The buffer gets its final size at once, and header, body and checksum are each written at their
// own offset.
std::vector<u8> SaveState(const CMachine& machine) {
    const std::size_t bodySize = StateBodySize(machine);
    std::vector<u8> state(kHeaderBytes + bodySize + kChecksumBytes);
    Writer header(state.data());
    header.Block(kMagic, sizeof kMagic);
    header.Long(kStateVersion);
    // The length counts the whole state, header and checksum included, since LoadState compares it
    // with the size of the file.
    header.Long(static_cast<u32>(state.size()));
    const Sha1Digest hash = CartridgeHash(machine);
    header.Block(hash.data(), hash.size());
    header.Long(static_cast<u32>(machine.m_ramBankCount));
    CaptureStateBody(machine, std::span<u8>(state).subspan(kHeaderBytes, bodySize));
    // Written last because it covers the finished header and body; its own four bytes are left
    // out.
    Writer(state.data() + kHeaderBytes + bodySize)
        .Long(StateChecksum(std::span<const u8>(state).first(kHeaderBytes + bodySize)));
    return state;
}

// Each check makes the reads after it possible, and the machine is changed only in
// RestoreStateBody once all have passed. On failure reason says why and the machine keeps running
// as it was.
bool LoadState(CMachine& machine, std::span<const u8> state, std::string& reason) {
    const std::size_t size = state.size();
    if (size == 0) {
        reason = "the file is empty";
        return false;
    }
    // A file shorter than the magic is compared as far as it goes: the five bytes "BRKST" pass
    // here and are reported as truncated below, while "HELLO" is not a state at all.
    const std::size_t compared = std::min(size, sizeof kMagic);
    if (std::memcmp(state.data(), kMagic, compared) != 0) {
        reason = "not a Brisklet machine state";
        return false;
    }
    // From here on the header can be read freely; its last field ends at byte 40.
    if (size < kHeaderBytes) {
        reason = "the state is truncated (" + std::to_string(size) + " bytes)";
        return false;
    }
    const u32 version = GetLong(&state[8]);
    if (version < kOldestStateVersion || version > kStateVersion) {
        reason = "state version " + std::to_string(version) + " is not supported (this program reads versions " +
                 std::to_string(kOldestStateVersion) + " to " + std::to_string(kStateVersion) + ")";
        return false;
    }
    const u32 length = GetLong(&state[12]);
    if (length != size) {
        reason = size < length
                     ? "the state is truncated (" + std::to_string(size) + " of " + std::to_string(length) + " bytes)"
                     : "the state is " + std::to_string(size) + " bytes long, not " + std::to_string(length);
        return false;
    }
    // Version 1 has no checksum, so its body runs to the end of the file.
    const std::size_t checksumBytes = version >= 2 ? kChecksumBytes : 0;
    if (checksumBytes != 0) {
        // At least 40 bytes are there by now, so the subtraction cannot wrap.
        const std::span<const u8> covered = state.first(size - checksumBytes);
        // The size is tested first: in a file of 40 to 43 bytes the last four would overlap the
        // header, so they are not read as a checksum.
        if (size < kHeaderBytes + checksumBytes || GetLong(&state[size - checksumBytes]) != StateChecksum(covered)) {
            reason = "the state is damaged (its checksum does not match)";
            return false;
        }
    }
    // Comes after the checksum, so a damaged hash in a version 2 state is reported as damage and
    // not as another cartridge.
    const Sha1Digest hash = CartridgeHash(machine);
    if (std::memcmp(&state[16], hash.data(), hash.size()) != 0) {
        reason = "the state belongs to another cartridge";
        return false;
    }
    if (GetLong(&state[36]) != static_cast<u32>(machine.m_ramBankCount)) {
        reason = "the state does not fit this cartridge's memory";
        return false;
    }
    // Hands on only what lies between header and checksum; RestoreStateBody still compares its
    // size with what this cartridge needs.
    return RestoreStateBody(machine, state.subspan(kHeaderBytes, size - kHeaderBytes - checksumBytes), reason);
}
