// Test fixtures around a machine: a scratch directory to run in, a machine loaded from a
// built cartridge and stepped one instruction at a time, and the headless tool as a
// whole program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tools/cart_builder.h"
#include "video/screen_wnd.h"

namespace test {

// Where scratch folders go: TMPDIR when it is set, else the tmpfs the build found, else the
// system's temporary folder.
std::filesystem::path ScratchRoot();

// A fresh temporary directory that is the current directory for the fixture's life, so
// that debugout.txt and battery files land there. Removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    std::string m_previous;
};

// A machine loaded from a cartridge and reset, stopped before its first instruction.
// m_running is 1 again, so the run loop or Step can take it from there.
class LoadedMachine {
public:
    explicit LoadedMachine(const CartBuilder& cart, const std::string& fileName = "cart.gb");
    explicit LoadedMachine(const std::string& imagePath);  // an image file already written

    CMachine& M() { return *m_machine; }
    CScreenWnd& Screen() { return m_screen; }
    bool Loaded() const { return m_loaded; }
    u8& Mem(u16 address) { return m_machine->m_pMem[address]; }

    // Executes one instruction at PC as the run loop does, without a line tick.
    void Step();
    void Steps(int count);
    // Destroys the machine (stores battery RAM, closes the log).
    void Destroy() { m_machine.reset(); }

private:
    CScreenWnd m_screen;
    std::unique_ptr<CMachine> m_machine;
    bool m_loaded = false;
};

// Gives up, for the rest of the process, the privileges that let root read, write and
// search files whatever their permission bits: from here on the process meets them as
// their owner would. Nothing happens for a process that has no such privileges; false
// when they could not be given up.
bool ActAsOrdinaryUser();

// A state whose bytes a test has changed, with its closing checksum made right again, so
// that the loader's later checks see the change.
std::vector<u8> Resealed(std::vector<u8> state);

std::string ReadTextFile(const std::string& path);
std::vector<u8> ReadBinaryFile(const std::string& path);
void WriteBinaryFile(const std::string& path, const std::vector<u8>& bytes);

// The headless tool as a whole program, run in the current directory; ended by SIGALRM
// (exit code 142) if it is still running after two minutes. asOrdinaryUser: without
// root's file privileges (ActAsOrdinaryUser).
struct ToolResult {
    int exitCode = -1;
    std::string out, err;
};
ToolResult RunHeadless(const std::vector<std::string>& args, bool asOrdinaryUser = false);

}  // namespace test
