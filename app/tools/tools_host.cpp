#include "app/tools/tools_host.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <string>

#include "app/controls/thread_wake.h"
#include "app/settings_store.h"
#include "app/tools/maps_view.h"
#include "app/tools/memory_view.h"
#include "app/tools/registers_view.h"
#include "app/tools/sprites_view.h"
#include "app/tools/tiles_view.h"

namespace {
constexpr qint64 kMinInterval = 16'666'667;  // nanoseconds: 60 a second
constexpr const char* kGroup = "Tools";
constexpr const char* kNames[kToolKinds] = {"Tiles", "Maps", "Sprites", "Memory", "Registers"};

std::string Entry(ToolKind kind, const char* what) { return std::string(kNames[static_cast<int>(kind)]) + what; }
}  // namespace

CToolsHost::CToolsHost(QWidget* mainWindow)
    : m_pMainWindow(mainWindow), m_taker(m_exchange, [this] { m_pWake->Wake(); }) {
    m_pWake = new CWakeUp([this] { Published(); }, this);
    m_clock.start();
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, [this] {
        m_nextShow = m_clock.nsecsElapsed() + kMinInterval;
        ShowNewest();
    });
}

CToolsHost::~CToolsHost() {
    for (CToolWindow* window : m_windows) delete window;  // before the exchange they tell
}

void CToolsHost::TakeNow(const CMachine& machine) {
    if (m_exchange.Wanted()) m_taker.Take(machine);
}

CToolWindow* CToolsHost::Make(ToolKind kind) {
    CToolWindow* window = nullptr;
    switch (kind) {
        // Children of the main window, which a modal main window does not block.
        case ToolKind::Tiles:
            window = new CTilesView(m_pMainWindow);
            break;
        case ToolKind::Maps:
            window = new CMapsView(m_pMainWindow);
            break;
        case ToolKind::Sprites:
            window = new CSpritesView(m_pMainWindow);
            break;
        case ToolKind::Memory:
            window = new CMemoryView(m_pMainWindow);
            break;
        case ToolKind::Registers:
            window = new CRegistersView(m_pMainWindow);
            break;
    }
    window->SetColours(m_colours);
    window->ShowSnapshot(m_pShown);
    // Shown, the view wants snapshots (and one at once, should the machine wait paused);
    // closed, it no longer does. Counted once either way, whatever events come twice.
    window->m_shownChanged = [this, kind](bool shown) {
        bool& wanting = m_wanting[static_cast<int>(kind)];
        if (shown == wanting) return;
        wanting = shown;
        if (shown) {
            m_exchange.AddViewer();
            if (m_requestSnapshot) m_requestSnapshot();
        } else {
            m_exchange.RemoveViewer();
        }
    };
    m_windows[static_cast<int>(kind)] = window;
    return window;
}

void CToolsHost::Open(ToolKind kind) {
    CToolWindow* window = Window(kind);
    if (!window) window = Make(kind);
    window->show();
    window->raise();
    window->activateWindow();
}

bool CToolsHost::IsOpen(ToolKind kind) const { return Window(kind) && Window(kind)->isVisible(); }

// The shows keep a schedule of one every 1/60 s rather than 1/60 s after the last one, so
// that frames at the console's pace (59.7 a second), which come a little early now and then,
// are shown as they come instead of waiting for a timer; the schedule never falls more than
// one interval behind, so no burst follows a pause.
void CToolsHost::Published() {
    const qint64 now = m_clock.nsecsElapsed();
    if (now >= m_nextShow) {
        m_nextShow = std::max(m_nextShow, now - kMinInterval) + kMinInterval;
        ShowNewest();
    } else if (!m_later.isActive()) {
        m_later.start(static_cast<int>((m_nextShow - now) / 1'000'000) + 1);
    }
}

void CToolsHost::ShowNewest() {
    const MachineSnapshot* newest = m_exchange.TakeNewest();
    if (!newest) return;
    m_pShown = newest;  // the exchange keeps it for this thread until the next TakeNewest
    for (CToolWindow* window : m_windows)
        if (window && window->isVisible()) window->ShowSnapshot(m_pShown);
}

void CToolsHost::RunEnded() {
    m_later.stop();
    m_exchange.Clear();
    m_pShown = nullptr;
    for (CToolWindow* window : m_windows)
        if (window) window->ShowSnapshot(nullptr);
}

void CToolsHost::SetColours(const ToolColours& colours) {
    m_colours = colours;
    for (CToolWindow* window : m_windows)
        if (window) window->SetColours(colours);
}

void CToolsHost::SaveLayout() const {
    const CSettingsStore store;
    for (int i = 0; i < kToolKinds; ++i) {
        const auto kind = static_cast<ToolKind>(i);
        store.WriteProfileInt(kGroup, Entry(kind, "Open").c_str(), IsOpen(kind) ? 1 : 0);
        if (const CToolWindow* window = Window(kind)) {
            // The frame's place (what move takes) and the inside's size (what resize takes).
            const QRect place(window->pos(), window->size());
            store.WriteProfileInt(kGroup, Entry(kind, "X").c_str(), static_cast<u32>(place.x()));
            store.WriteProfileInt(kGroup, Entry(kind, "Y").c_str(), static_cast<u32>(place.y()));
            store.WriteProfileInt(kGroup, Entry(kind, "Width").c_str(), static_cast<u32>(place.width()));
            store.WriteProfileInt(kGroup, Entry(kind, "Height").c_str(), static_cast<u32>(place.height()));
        }
    }
}

void CToolsHost::RestoreLayout() {
    const CSettingsStore store;
    constexpr u32 kAbsent = 0xFFFFFFFF;
    for (int i = 0; i < kToolKinds; ++i) {
        const auto kind = static_cast<ToolKind>(i);
        const u32 width = store.GetProfileInt(kGroup, Entry(kind, "Width").c_str(), kAbsent);
        const u32 height = store.GetProfileInt(kGroup, Entry(kind, "Height").c_str(), kAbsent);
        const u32 x = store.GetProfileInt(kGroup, Entry(kind, "X").c_str(), kAbsent);
        const u32 y = store.GetProfileInt(kGroup, Entry(kind, "Y").c_str(), kAbsent);
        const bool open = store.GetProfileInt(kGroup, Entry(kind, "Open").c_str(), 0) == 1;
        if (!open && width == kAbsent) continue;
        CToolWindow* window = Window(kind) ? Window(kind) : Make(kind);
        // A place is taken only where it lies on one of today's screens, at a sensible size.
        const QRect place(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
        const bool sized =
            width != kAbsent && height != kAbsent && width >= 100 && height >= 80 && width < 10000 && height < 10000;
        if (sized) window->resize(place.size());
        if (sized && x != kAbsent && y != kAbsent) {
            for (const QScreen* screen : QGuiApplication::screens())
                if (screen->availableGeometry().contains(place.topLeft())) {
                    window->move(place.topLeft());
                    break;
                }
        }
        if (open) Open(kind);
    }
}
