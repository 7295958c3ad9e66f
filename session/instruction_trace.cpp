#include "session/instruction_trace.h"

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kLongestLine = 64;
constexpr char kHeader[] = "# frame line countdown PC opcode AF BC DE HL SP, hexadecimal\n";

char* Hex(char* out, u32 value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) out[i] = kDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
    out[digits] = ' ';
    return out + digits + 1;
}

// frame line countdown PC, each followed by a blank.
char* Position(char* out, u64 frame, const CMachine& machine) {
    out = Hex(out, static_cast<u32>(frame), 8);
    out = Hex(out, machine.m_pMem[io::LY], 2);
    out = Hex(out, machine.m_lineCountdown, 2);
    return Hex(out, g_regs.PC, 4);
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
    out = Hex(out, machine.m_pMem[g_regs.PC], 2);
    for (const u16 pair : {g_regs.AF.w, g_regs.BC.w, g_regs.DE.w, g_regs.HL.w, g_regs.SP}) out = Hex(out, pair, 4);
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
    out = Hex(out, vector, 2);
    out[-1] = '\n';
    m_used = static_cast<std::size_t>(out - m_buffer.data());
}

void CInstructionTrace::Flush() {
    if (m_used && m_file.Ready()) m_file.Write(m_buffer.data(), m_used);
    m_used = 0;
}

void CInstructionTrace::Finish() {
    Flush();
    m_written = m_file.Ready() && m_file.Commit();
}
