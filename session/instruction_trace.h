// The instruction trace: one line for every instruction a machine executes in a range of
// presented frames, and one for every interrupt entry, in fixed-width hexadecimal, so that
// two builds or two cartridges can be compared with diff. The columns are frame, line,
// countdown, PC, opcode, AF, BC, DE, HL and SP; an interrupt entry gives the return
// address and the vector:
//
//   00000001 00 40 0150 3C 01C0 0013 00D8 014D F000
//   00000001 91 40 0153 int 40
//
// frame is the presented frame under way (the first is 1), line is LY, countdown the
// instruction's slot in its line (64 first, 0 last); the registers stand as they are
// before the instruction, F as the register file holds it (S Z - H - - N C).
//
// The file is written whole or not at all: the lines go to a temporary file beside it,
// which replaces the file only when the last frame of the range has been traced.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "core/machine.h"

class CInstructionTrace : public IInstructionTracer {
public:
    // Frames first to last (1 and up), inclusive.
    CInstructionTrace(const std::string& path, u64 first, u64 last);
    ~CInstructionTrace() override;

    // The temporary file could be made and nothing failed since; otherwise nothing more is
    // traced.
    bool Ready() const { return m_file.Ready(); }
    // Why the file could not be made or written; empty while nothing failed.
    const std::string& Error() const { return m_file.Error(); }

    // On the emulation thread, before the first instruction (presented 0) and after every
    // presented frame (its number): attaches the trace to the machine when its range
    // begins and takes it away after the range's last frame, when the file is finished.
    void AtFrame(CMachine& machine, u64 presented);
    // The whole range was traced and the file is in place.
    bool Written() const { return m_written; }

    void Instruction(const CMachine& machine) override;
    void InterruptEntered(const CMachine& machine, u16 vector) override;

private:
    void Flush();
    void Finish();

    safe_file::CFileReplacement m_file;
    u64 m_first, m_last;
    u64 m_frame = 0;  // the frame under way
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    bool m_written = false;
};
