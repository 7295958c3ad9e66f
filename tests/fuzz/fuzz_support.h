// What the fuzz targets share: a working folder of the process's own, and every
// instruction a machine runs counted through its own dispatch table, so that a program
// that never ends a frame cannot stall the fuzzer.
//
// Each entry of the run loop's table is wrapped; a handler goes on to the next instruction
// through the same table, so every instruction passes the counter. When the count runs out
// the machine stops at the end of its stretch.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <unistd.h>

#include "core/machine.h"

namespace fuzz {

[[noreturn]] inline void Fault(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// The current folder from now on, with a settings store in it: the machines' log and
// files land there. Removed when the process ends.
inline void WorkInAFolderOfItsOwn(const char* target) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "brisklet-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data())) Fault(target, "cannot make a working folder");
    fs::current_path(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::atexit([] { fs::remove_all(fs::current_path()); });
}

inline StretchOp g_handlers[256];
inline u64 g_instructionsLeft = 0;
inline u64 g_instructionsRun = 0;

template <int Op>
void Counted(u8* mem, u64 pc, u32 left, u64 a, u64 zsc) {
    CMachine* const machine = CMachine::HeaderOf(mem).machine;
    ++g_instructionsRun;
    if (g_instructionsLeft == 0)
        machine->m_running.store(0, std::memory_order_relaxed);  // stops at the end of the stretch
    else
        --g_instructionsLeft;
    g_handlers[Op](mem, pc, left, a, zsc);
}

template <std::size_t... Op>
void InstallCounters(CMachine& machine, std::index_sequence<Op...>) {
    ((g_handlers[Op] = machine.m_stretchOps[Op], machine.m_stretchOps[Op] = &Counted<Op>), ...);
}

// Once per machine, before its run loop first starts; every machine's table holds the
// same handlers.
inline void CountInstructions(CMachine& machine) { InstallCounters(machine, std::make_index_sequence<256>()); }

// Lets the next run of the machine go on for at most `instructions`.
inline void AllowInstructions(u64 instructions) {
    g_instructionsLeft = instructions;
    g_instructionsRun = 0;
}

}  // namespace fuzz
