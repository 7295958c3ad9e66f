// The developer's views of the main window (Tools menu): the five windows, the snapshots
// they share and their refresh, and their place between runs.
//
// The snapshot taker is a frame observer on the emulation thread; each snapshot it
// publishes wakes this thread, which shows it in every open view, at most 60 times a
// second (a snapshot that comes before its turn waits for it, and a newer one replaces it
// meanwhile). While no view is open, nothing is taken.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

#include "app/tools/tool_window.h"
#include "session/machine_snapshot.h"

class CWakeUp;

enum class ToolKind { Tiles, Maps, Sprites, Memory, Registers };
inline constexpr int kToolKinds = 5;

class CToolsHost : public QObject {
    Q_OBJECT
public:
    // The views are the main window's children (a modal main window does not block them).
    explicit CToolsHost(QWidget* mainWindow);
    ~CToolsHost() override;

    // The emulation thread's part, for the machine's chain of frame observers.
    IFrameObserver& Observer() { return m_taker; }
    // Takes a snapshot now: for the emulation thread's between-frames work while it waits
    // paused, so that a view opened meanwhile shows the paused frame.
    void TakeNow(const CMachine& machine);
    // Asks the emulation thread for TakeNow (the window posts it to the pacer); empty: no
    // machine to ask.
    std::function<void()> m_requestSnapshot;

    // Shows the view, made the first time, or brings it forward when it is open.
    void Open(ToolKind kind);
    bool IsOpen(ToolKind kind) const;
    CToolWindow* Window(ToolKind kind) const { return m_windows[static_cast<int>(kind)]; }

    // After the emulation thread has ended: the views are empty and say so.
    void RunEnded();
    // The screen's colours changed.
    void SetColours(const ToolColours& colours);

    // Which views are open and where, in the settings group "Tools": stored when the main
    // window ends, the views reopened from it when it starts.
    void SaveLayout() const;
    void RestoreLayout();

private:
    CToolWindow* Make(ToolKind kind);
    void Published();
    void ShowNewest();

    QWidget* m_pMainWindow;
    CSnapshotExchange m_exchange;
    CSnapshotTaker m_taker;
    CWakeUp* m_pWake;
    QElapsedTimer m_clock;
    qint64 m_nextShow = 0;  // on m_clock: when the next snapshot may be shown
    QTimer m_later;
    std::array<QPointer<CToolWindow>, kToolKinds> m_windows;  // children of the main window
    std::array<bool, kToolKinds> m_wanting{};                 // counted among the exchange's viewers
    const MachineSnapshot* m_pShown = nullptr;
    ToolColours m_colours = OriginalColours();
};
