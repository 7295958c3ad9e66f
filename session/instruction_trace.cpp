/*
 * Writes each instruction and interrupt entry of an attached machine as a fixed-width text line
 * into a memory buffer, which goes to the file when it is nearly full and once more at the end.
 * AtFrame steers this between frames: it sets the frame number the lines carry, attaches the trace
 * to the machine and later detaches it. In between, Instruction and InterruptEntered append their
 * lines at m_used.
 */
#include "session/instruction_trace.h"

#include <array>
#include <cstring>

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kLongestLine = 64;
constexpr char kHeader[] = "# frame line countdown PC opcode AF BC DE HL SP, hexadecimal\n";

// Each byte's two hexadecimal digits, so that a line is written a byte at a time.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (int byte = 0; byte < 256; ++byte) pairs[byte] = {kDigits[byte >> 4], kDigits[byte & 0xF]};
    return pairs;
}();

// The value's low `bytes` bytes in hexadecimal, high first, and a blank.
char* Hex(char* out, u32 value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        std::memcpy(out, kHexPairs[(value >> (8 * i)) & 0xFF].data(), 2);
        out += 2;
    }
    *out = ' ';
    return out + 1;
}

// frame line countdown PC, each followed by a blank.
char* Position(char* out, u64 frame, const CMachine& machine) {
    out = Hex(out, static_cast<u32>(frame), 4);
    out = Hex(out, machine.m_pMem[io::LY], 1);
    out = Hex(out, machine.m_lineCountdown, 1);
    return Hex(out, g_regs.PC, 2);
}
}  // namespace

CInstructionTrace::CInstructionTrace(const std::string& path, u64 first, u64 last)
    : m_file(path), m_first(first), m_last(last), m_buffer(kBufferBytes) {
    if (m_file.Ready()) m_file.Write(kHeader, sizeof kHeader - 1);
}

CInstructionTrace::~CInstructionTrace() = default;  // unfinished: the temporary file goes

void CInstructionTrace::AtFrame(CMachine& machine, u64 presented) {
    if (!m_file.Ready() || m_written) {
        machine.SetTracer(nullptr);  // a write failed: nothing more is traced
        return;
    }
    // With a range of 1 to 1, the call with presented 0 sets frame 1 and attaches the trace; the
    // call with 1 detaches it and finishes the file.
    m_frame = presented + 1;
    if (m_frame == m_first) machine.SetTracer(this);
    if (presented == m_last) {
        machine.SetTracer(nullptr);
        Finish();
    }
}

void CInstructionTrace::Instruction(const CMachine& machine) {
    if (m_used + kLongestLine > m_buffer.size()) Flush();
    char* out = Position(m_buffer.data() + m_used, m_frame, machine);
    out = Hex(out, machine.m_pMem[g_regs.PC], 1);
    for (const u16 pair : {g_regs.AF.w, g_regs.BC.w, g_regs.DE.w, g_regs.HL.w, g_regs.SP}) out = Hex(out, pair, 2);
    // Hex leaves a blank after the last column; the line end takes its place.
    out[-1] = '\n';
    m_used = static_cast<std::size_t>(out - m_buffer.data());
}

void CInstructionTrace::InterruptEntered(const CMachine& machine, u16 vector) {
    if (m_used + kLongestLine > m_buffer.size()) Flush();
    char* out = Position(m_buffer.data() + m_used, m_frame, machine);
    *out++ = 'i';
    *out++ = 'n';
    *out++ = 't';
    *out++ = ' ';
    out = Hex(out, vector, 1);
    out[-1] = '\n';
    m_used = static_cast<std::size_t>(out - m_buffer.data());
}

// The buffer is emptied even when the file has failed, so the next line still finds room.
void CInstructionTrace::Flush() {
    if (m_used && m_file.Ready()) m_file.Write(m_buffer.data(), m_used);
    m_used = 0;
}

void CInstructionTrace::Finish() {
    Flush();
    m_written = m_file.Ready() && m_file.Commit();
}
