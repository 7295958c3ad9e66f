// The diagnostic log's stream, and the reports of opcodes without an instruction. A
// report switches the log to hexadecimal for the rest of its life, as the manufacturer
// line of the loader does.
#include "core/diag_log.h"

#include <cstring>
#include <string>

#include "core/machine.h"

CDiagLog::CDiagLog() : std::ostream(nullptr) { rdbuf(&m_buffer); }

CDiagLog::~CDiagLog() { Close(); }

bool CDiagLog::Open(const char* path) {
    Close();
    m_buffer.m_file = std::move(safe_file::OpenForWriting(path).file);
    return IsOpen();
}

void CDiagLog::Close() {
    m_buffer.Drain();
    m_buffer.m_file.Close();
}

void CDiagLog::CLineBuffer::Drain() {
    if (m_file && pptr() != pbase())
        safe_file::WriteFully(m_file.Fd(), pbase(), static_cast<std::size_t>(pptr() - pbase()));
    Reset();
}

CDiagLog::CLineBuffer::int_type CDiagLog::CLineBuffer::overflow(int_type c) {
    Drain();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (traits_type::to_char_type(c) == '\n') Drain();
    return c;
}

// Text and single characters alike come through here (numbers, which hold no newline,
// come through the buffer).
std::streamsize CDiagLog::CLineBuffer::xsputn(const char* text, std::streamsize count) {
    const std::streamsize put = std::streambuf::xsputn(text, count);
    if (std::memchr(text, '\n', static_cast<std::size_t>(count))) Drain();
    return put;
}

int CDiagLog::CLineBuffer::sync() {
    Drain();
    return 0;
}

// ---- Opcodes without an instruction ----

namespace {
// A program stuck on such an opcode would write some 50 MB of log a second.
constexpr u32 kMaxUnrecognizedReports = 1000;
}  // namespace

void CMachine::LogUnrecognized(u16 address) {
    if (m_unrecognizedReports > kMaxUnrecognizedReports) return;
    if (++m_unrecognizedReports > kMaxUnrecognizedReports) {
        m_log << "Unrecognized instructions after the first " << std::to_string(kMaxUnrecognizedReports)
              << " are not logged" << std::endl;
        return;
    }
    m_log << "Unrecognized instruction at PC=" << std::hex << address << std::endl;
}

// The run loop has already stepped past the opcode; execution goes on with the next byte.
void CMachine::OpUnrecognized() { LogUnrecognized(static_cast<u16>(g_regs.PC - 1)); }

// Every entry of the second table: reported at the address of the 0xED byte.
void CMachine::OpUnrecognizedED() { LogUnrecognized(static_cast<u16>(g_regs.PC - 2)); }
