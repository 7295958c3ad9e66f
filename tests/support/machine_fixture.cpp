/*
 * Gives a test a folder of its own, a machine to step in process, and the headless tool as a child
 * process. Relative names ("cart.gb", the tool's output files) resolve against the current
 * directory, so a ScratchDir has to exist before a LoadedMachine or RunHeadless uses them. The
 * file helpers serve both the tests and RunHeadless, which reads the child's output back through
 * them.
 */
#include "tests/support/machine_fixture.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "session/machine_state.h"

namespace test {

std::filesystem::path ScratchRoot() {
    // A TMPDIR that is set but empty counts as unset.
    if (const char* folder = std::getenv("TMPDIR"); folder && *folder) return folder;
#ifdef BRISKLET_TEST_TMPDIR
    return BRISKLET_TEST_TMPDIR;
#else
    return std::filesystem::temp_directory_path();
#endif
}

ScratchDir::ScratchDir() {
    m_previous = std::filesystem::current_path().string();
    std::string pattern = (ScratchRoot() / "brisklet-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    std::filesystem::current_path(m_path);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    // A test may have taken away the folder's permissions, and without them its entries could not
    // be removed. Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

// The comma operator writes the image first, then passes its name on to the other constructor.
LoadedMachine::LoadedMachine(const CartBuilder& cart, const std::string& fileName)
    : LoadedMachine((cart.WriteTo(fileName), fileName)) {}

LoadedMachine::LoadedMachine(const std::string& imagePath) {
    m_screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
    m_machine = std::make_unique<CMachine>(&m_screen, imagePath.c_str());
    m_machine->m_running = 0;  // load and reset, run nothing
    m_loaded = m_machine->LoadAndRun() == 1;
    m_machine->m_running = 1;
    m_machine->m_log.flush();
}

void LoadedMachine::Step() {
    CMachine& m = *m_machine;
    // PC moves past the opcode before the handler runs, so the handler finds PC at its first
    // operand byte.
    const u8 opcode = m.m_pFetch[g_regs.PC++];
    (m.*m.m_opTable[opcode])();
}

void LoadedMachine::Steps(int count) {
    for (int i = 0; i < count; ++i) Step();
}

bool ActAsOrdinaryUser() {
    constexpr int kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    // Out of the bounding set, so that a program started from here does not get them back.
    for (int capability : kOverrides) prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int capability : kOverrides) {
        // These capabilities are numbered below 32, so their bits lie in data[0]; CAP_FOWNER, 3,
        // clears mask 0x8. The other bits go back as capget read them.
        data[0].effective &= ~(1u << capability);
        data[0].permitted &= ~(1u << capability);
        data[0].inheritable &= ~(1u << capability);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

std::vector<u8> Resealed(std::vector<u8> state) {
    if (state.size() < 4) return state;
    const u32 checksum = StateChecksum(std::span<const u8>(state).first(state.size() - 4));
    // Lowest byte first: a checksum of 0x11223344 ends the state as 44 33 22 11.
    for (int i = 0; i < 4; ++i) state[state.size() - 4 + i] = static_cast<u8>(checksum >> (8 * i));
    return state;
}

std::string ReadTextFile(const std::string& path) {
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<u8> ReadBinaryFile(const std::string& path) {
    const std::string text = ReadTextFile(path);
    return std::vector<u8>(text.begin(), text.end());
}

void WriteBinaryFile(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Far above any run of the tests, sanitizers included.
constexpr unsigned kToolLimitSeconds = 120;

ToolResult RunHeadless(const std::vector<std::string>& args, bool asOrdinaryUser) {
    // Output goes to files: the tool's output is small, and files avoid pipe deadlocks.
    const std::string outPath = "headless.stdout", errPath = "headless.stderr";
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        std::freopen(outPath.c_str(), "w", stdout);
        std::freopen(errPath.c_str(), "w", stderr);
        // Done in the child only, so the test process keeps its privileges. Exit code 126 marks a
        // failure here, 127 a failed exec.
        if (asOrdinaryUser && !ActAsOrdinaryUser()) _exit(126);
        alarm(kToolLimitSeconds);  // kept across the exec: a tool that hangs is ended
        std::vector<char*> argv;
        std::string tool = BRISKLET_HEADLESS_PATH;
        argv.push_back(tool.data());
        // execv takes pointers to writable characters, so args is copied; the copies must stay
        // alive until the call.
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolResult result;
    // A child ended by a signal reports 128 plus its number: SIGALRM, 14, gives 142.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadTextFile(outPath);
    result.err = ReadTextFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

}  // namespace test
