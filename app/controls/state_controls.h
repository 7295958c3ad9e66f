// What the window does with machine states: File > Save State (F5) and Load State (F7) with
// the State Slot submenu (F6: the next slot), File > Record Input... and Stop Recording, and
// rewind while R is held. Every one of them touches the machine only on the emulation
// thread, between two frames: the commands post their work to the pacer, and this object
// is the machine's frame observer in the window, in front of the pacer.
//
// At a frame end: the buttons let go of the presses the frame has shown (CHeldButtons);
// the recorder applies the buttons that wait for it; then either the rewind steps back
// (R held) or the frame is kept in the rewind history; then the pacer keeps the pace and
// serves the posted work.
//
// The buttons the keyboard holds pass through here (Buttons, SetButtons) on their way to
// the machine, so that a recording can hold them back to a frame end and a state loaded or
// a rewind let go can give the machine the buttons held now.
#pragma once

#include <QString>
#include <functional>

#include "app/controls/state_slots.h"
#include "session/held_buttons.h"
#include "session/input_recorder.h"
#include "session/pacer.h"
#include "session/rewind_control.h"

class CStateControls : public IFrameObserver {
public:
    CStateControls(CPacer& pacer, IPaceClock& clock);

    // ---- User-interface thread ----
    // Before a machine for this image starts: no buttons held, no recording, no rewind.
    void BeginRun(const QString& cartridgePath);
    // The commands above; false for every other id. Save, Load and Record Input do nothing
    // while no cartridge runs; the slot is chosen at any time.
    bool OnCommand(int id, bool running);
    // The slot items' check marks.
    bool IsChecked(int id) const;
    // R over the main window while a cartridge runs (not its auto-repeat); up also when R is
    // let go elsewhere or the keys go to another window. Pressed while recording, it does
    // nothing.
    void OnRewindKey(bool down);
    // The buttons the player holds, active-low; the keyboard filter reads and sets them.
    u8 Buttons() const { return m_buttons.Get(); }
    // The game has run a frame with every press so far.
    bool PressesShown() const { return m_buttons.PressesShown(); }
    void SetButtons(CMachine& machine, u8 joypad) { m_buttons.Set(machine, joypad); }
    bool Recording() const { return m_recorder.Recording(); }
    int Slot() const { return m_slots.Slot(); }

    // Asks where to put a recording, suggesting a name; an empty result is a cancel. Tests
    // replace it.
    std::function<QString(const QString& suggested)> m_chooseRecording;
    // Told what a command did, in a few words for the screen (a state saved, loaded or not
    // there, the slot chosen, a recording begun, ended or refused), from either thread.
    // Set before the first run.
    std::function<void(const QString& text)> m_tell;

    // ---- Emulation thread ----
    void RunStarting(CMachine& machine) override;
    void FrameEnded(CMachine& machine, bool presented) override;
    // After the run, before the machine is destroyed: a recording ends, the history goes.
    void RunEnded(CMachine& machine) override;

    const CRewindControl& Rewind() const { return m_rewind; }

private:
    void PostSave();
    void PostLoad();
    void StartRecording();
    void Tell(const std::string& text) const;

    CPacer& m_pacer;
    CHeldButtons m_buttons;
    CStateSlots m_slots;
    CRewindControl m_rewind;
    CInputRecorder m_recorder;
    QString m_cartridgePath;  // user-interface thread
};
