// Coverage-guided fuzz target (libFuzzer) for machine states: one input is a state, put
// into a running machine of one of the state tests' cartridges (tests/session/state_carts.h)
// as the window and the headless tool put one in. A refused state must leave the machine
// exactly as it was; a loaded one must come back byte for byte when the state is taken
// again, the machine must run on from it (for a bounded number of instructions,
// tests/fuzz/fuzz_support.h), and the state it then gives at a frame end must load.
//
// An input:
//   byte 0      bits 0-2 the cartridge (modulo their number); bit 3 the harness writes the
//               state's closing checksum right, so that changes reach the checks behind
//               it; bits 4-5 the refresh rate
//   then        the state
//
// scripts/fuzz.sh builds and runs it; tests/fuzz/make_fuzz_seeds.cpp makes its seeds.
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"
#include "session/machine_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/session/state_carts.h"
#include "video/screen_wnd.h"

namespace {

constexpr u8 kCartridgeBits = 7, kReseal = 8;
constexpr int kFrames = 3;
constexpr u64 kMaxInstructions = 4 * 10010;  // four frames' worth
constexpr std::size_t kHeaderBytes = 40, kChecksumBytes = 4;

[[noreturn]] void Fault(const std::string& what) { fuzz::Fault("fuzz_state", what.c_str()); }

u32 Little(const std::vector<u8>& bytes, std::size_t at) {
    return u32{bytes[at]} | u32{bytes[at + 1]} << 8 | u32{bytes[at + 2]} << 16 | u32{bytes[at + 3]} << 24;
}

// Stops the run at the kFrames-th frame end and notes where the last one came.
class Frames : public IFrameObserver {
public:
    void FrameEnded(CMachine& machine, bool) override {
        m_lastEnd = fuzz::g_instructionsRun;
        if (++m_frames >= kFrames) machine.m_running.store(0, std::memory_order_relaxed);
    }
    // No instruction has run since the last frame end: the machine is between frames.
    bool AtFrameEnd() const { return m_frames > 0 && m_lastEnd == fuzz::g_instructionsRun; }

private:
    int m_frames = 0;
    u64 m_lastEnd = 0;
};

bool RunBounded(CMachine& machine) {
    Frames frames;
    fuzz::AllowInstructions(kMaxInstructions);
    machine.SetFrameObserver(&frames);
    machine.m_running.store(1, std::memory_order_relaxed);
    machine.RunLoop();
    machine.SetFrameObserver(nullptr);
    return frames.AtFrameEnd();
}

std::vector<u8> Body(const CMachine& machine) {
    std::vector<u8> body(StateBodySize(machine));
    CaptureStateBody(machine, body);
    return body;
}

// A machine of each cartridge, loaded, reset and run a few frames, and its state then: each
// input starts from that state, so that it is judged alone.
struct Target {
    CScreenWnd screen;
    std::unique_ptr<CMachine> machine;
    std::vector<u8> start;
};
std::vector<std::unique_ptr<Target>> g_targets;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WorkInAFolderOfItsOwn("fuzz_state");  // the images and the log land there
    const std::vector<test::StateCart> carts = test::StateCarts();
    for (std::size_t i = 0; i < carts.size(); ++i) {
        const std::string image = "cart" + std::to_string(i) + ".gb";
        carts[i].cart.WriteTo(image);
        auto target = std::make_unique<Target>();
        target->screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);
        target->machine = std::make_unique<CMachine>(&target->screen, image.c_str());
        CMachine& m = *target->machine;
        m.m_running.store(0, std::memory_order_relaxed);  // load and reset only
        if (m.LoadAndRun() != 1) Fault("a state cartridge is refused");
        fuzz::CountInstructions(m);
        m.m_refreshRate.store(0, std::memory_order_relaxed);
        if (!RunBounded(m)) Fault("a state cartridge ends no frame");
        target->start = SaveState(m);
        g_targets.push_back(std::move(target));
    }
    std::atexit([] { g_targets.clear(); });  // before the folder goes
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size < 1) return -1;
    Target& target = *g_targets[(data[0] & kCartridgeBits) % g_targets.size()];
    CMachine& m = *target.machine;
    std::vector<u8> state(data + 1, data + size);
    const bool versionTwo = state.size() >= kHeaderBytes + kChecksumBytes && Little(state, 8) >= 2;
    if ((data[0] & kReseal) && versionTwo) {
        const u32 checksum = StateChecksum(std::span<const u8>(state).first(state.size() - kChecksumBytes));
        for (std::size_t i = 0; i < kChecksumBytes; ++i)
            state[state.size() - kChecksumBytes + i] = static_cast<u8>(checksum >> (8 * i));
    }

    std::string reason;
    if (!LoadState(m, target.start, reason)) Fault("the harness's own state is refused: " + reason);
    m.m_refreshRate.store((data[0] >> 4) & 3, std::memory_order_relaxed);
    const std::vector<u8> before = Body(m);
    if (!LoadState(m, state, reason)) {
        if (Body(m) != before) Fault("a refused state changed the machine: " + reason);
        if (reason.empty() || reason.find('\n') != std::string::npos) Fault("a refusal without its one line");
        return 0;
    }
    // Taken again at once, the state is the one loaded (a version-1 one: its body).
    const std::vector<u8> again = SaveState(m);
    const bool same = versionTwo ? again == state
                                 : std::equal(state.begin() + kHeaderBytes, state.end(), again.begin() + kHeaderBytes,
                                              again.end() - kChecksumBytes);
    if (!same) Fault("a loaded state does not come back as it was");
    if (RunBounded(m) && !LoadState(m, SaveState(m), reason)) Fault("the machine's own state is refused: " + reason);
    return 0;
}
