// The window's sound over a long run at the console's pace: a cartridge on the emulation
// thread at Normal speed (CPacer, the window's frame observers: the sound's link, then the
// pacer), its frames fed to the window's CSoundFeed, and a reader that takes 256 samples
// every 256 / 48000 s on absolute deadlines, as a sound device's callback does (optionally
// with its clock off by DRIFT parts per million). Every MINUTE seconds (default 60) and at
// the end it prints the frames played, underruns, overruns, frames dropped after a stall,
// the queue's range right after a frame went in, the rate adjustment's range, the latency
// from a frame's end to the device (its last sample taken, plus the device's 256 samples)
// and the longest gaps between two frames handed over and between two reads in the interval.
//
//   brisklet_sound_soak CARTRIDGE SECONDS [DRIFT]
//
// SDL's disk driver is not used: it sleeps whole milliseconds per buffer, 4.6 % fast with
// 256 samples, 1.9 % and 0.8 % slow with 240 and 480 (measured), far beyond what any device
// clock is off and beyond the 0.5 % the rate control may adjust.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/sound/sound_device.h"
#include "app/sound/sound_feed.h"
#include "session/emulation_thread.h"
#include "session/observer_chain.h"
#include "session/pacer.h"
#include "session/sound_link.h"
#include "video/screen_wnd.h"

namespace {

class FeedSink : public ISoundSink {
public:
    explicit FeedSink(CSoundFeed& feed) : m_feed(feed) {}
    void FrameSound(std::span<const i16> samples) override { m_feed.Play(samples); }
    void SoundJumped() override { m_feed.Jump(); }

private:
    CSoundFeed& m_feed;
};

void Print(const char* when, const CSoundFeed::Stats& s) {
    std::printf(
        "%s: %llu frames, %llu underruns, %llu overruns, %llu dropped, queue %zu..%zu, ratio %.5f..%.5f, "
        "latency %.1f ms (worst %.1f ms), longest gaps %.1f ms between frames, %.1f ms between reads\n",
        when, static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.underruns),
        static_cast<unsigned long long>(s.overruns), static_cast<unsigned long long>(s.dropped), s.lowestQueue,
        s.highestQueue, s.lowestRatio, s.highestRatio, s.latencyMs, s.worstLatencyMs, s.longestWriterGapMs,
        s.longestReaderGapMs);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CARTRIDGE SECONDS [DRIFT_PPM]\n", argv[0]);
        return 2;
    }
    const double seconds = std::strtod(argv[2], nullptr);
    const double drift = argc > 3 ? std::strtod(argv[3], nullptr) * 1e-6 : 0;
    const char* minuteText = std::getenv("MINUTE");
    const int minute = minuteText ? std::atoi(minuteText) : 60;

    CSoundFeed feed(1000.0 * CSoundDevice::kDeviceSamples / CSoundFeed::kRate);
    FeedSink sink(feed);
    CSoundLink link(&sink);
    CSteadyClock clock;
    CPacer pacer(clock);
    pacer.SetSpeed(1);
    pacer.BeginRun();
    CFrameObserverChain observers{&link, &pacer};
    CScreenWnd screen;
    screen.CreateScreen(kScreenWidth, kScreenHeight, -1, 1);

    // The device: its callback's thread at the priority SDL asks for its audio thread, where
    // the system allows it.
    std::atomic<bool> reading{true};
    std::thread device([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        const bool realtime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
        std::printf("device thread: %s\n", realtime ? "real-time (SCHED_RR)" : "normal priority");
        std::vector<i16> buffer(2 * CSoundDevice::kDeviceSamples);
        const auto period = std::chrono::duration<double>(CSoundDevice::kDeviceSamples / (48000.0 * (1 + drift)));
        auto deadline = std::chrono::steady_clock::now();
        while (reading.load(std::memory_order_relaxed)) {
            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(deadline);
            feed.Fill(buffer.data(), CSoundDevice::kDeviceSamples);
        }
    });

    EmulationRun run;
    run.cartridgePath = argv[1];
    run.screen = &screen;
    run.refreshRate = 0;
    run.observer = &observers;
    run.pacer = &pacer;
    run.raisePriority = true;  // as the window's
    CEmulationThread emulation;
    if (!emulation.Start(run)) return 1;
    const auto start = std::chrono::steady_clock::now();
    int minutes = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= std::chrono::seconds(minute * (minutes + 1))) {
            ++minutes;
            Print((std::to_string(minutes * minute) + " s").c_str(), feed.GetStats());
            feed.ForgetGaps();  // the gaps printed are the interval's
        }
    }
    emulation.RequestStop();
    pacer.RequestStop();
    emulation.Join();
    reading.store(false);
    device.join();
    if (!emulation.Loaded()) {
        std::fprintf(stderr, "brisklet_sound_soak: %s\n", emulation.Rejection().c_str());
        return 1;
    }
    Print("end", feed.GetStats());
    return 0;
}
