// CFrameObserverChain: several frame observers told in turn, as one. A machine has one
// frame observer; whoever runs it (the window, the headless tool, a benchmark) hands the
// emulation thread a chain of its links: what acts on the machine first (recording,
// rewind, the tool's frame work), the pacer, which may sleep, last. A new kind of work at
// frame ends is one more link, added where its order says.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/machine.h"

class CFrameObserverChain : public IFrameObserver {
public:
    CFrameObserverChain() = default;
    // Null links are left out.
    CFrameObserverChain(std::initializer_list<IFrameObserver*> links) {
        for (IFrameObserver* link : links) Add(link);
    }
    // Told after the links added before it. Before the run starts.
    void Add(IFrameObserver* link) {
        if (link) m_links.push_back(link);
    }
    bool Empty() const { return m_links.empty(); }

    void RunStarting(CMachine& machine) override {
        for (IFrameObserver* link : m_links) link->RunStarting(machine);
    }
    void FrameEnded(CMachine& machine, bool presented) override {
        for (IFrameObserver* link : m_links) link->FrameEnded(machine, presented);
    }
    void RunEnded(CMachine& machine) override {
        for (IFrameObserver* link : m_links) link->RunEnded(machine);
    }

private:
    std::vector<IFrameObserver*> m_links;
};
