/*
 * Carries state, rewind and recording requests from the window to the emulation thread. Saving and
 * loading are posted to the pacer as closures that receive the machine, while rewind and recording
 * go through their own objects, which FrameEnded consults after each frame. BeginRun must come
 * before the machine starts; RunStarting, FrameEnded and RunEnded then follow on the emulation
 * thread. The order of calls inside FrameEnded matters, since buttons, recorder, rewind and pacer
 * build on one another.
 */
#include "app/controls/state_controls.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "app/window/resource_ids.h"

namespace {
QString ChooseRecordingFile(const QString& suggested) {
    QFileDialog dialog(nullptr, QStringLiteral("Record Input"), QString(), QStringLiteral("Input recordings (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by the dialog when the typed name has no suffix.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

CStateControls::CStateControls(CPacer& pacer, IPaceClock& clock)
    : m_chooseRecording(ChooseRecordingFile), m_pacer(pacer), m_rewind(pacer, clock), m_recorder(pacer, m_buttons) {
    // The closure keeps this object's address, so the object must stay where it was built. m_tell
    // is looked up at each call and may therefore be set after construction.
    m_recorder.m_tell = [this](const std::string& text) { Tell(text); };
}

void CStateControls::Tell(const std::string& text) const {
    if (m_tell) m_tell(QString::fromStdString(text));
}

// ---- User-interface thread ----

void CStateControls::BeginRun(const QString& cartridgePath) {
    // CRunControls calls this with the old thread joined and the new one not yet started, so
    // members that the emulation thread also uses can be reset here.
    m_cartridgePath = cartridgePath;
    m_buttons.Reset();
    m_recorder.BeginRun();
    m_rewind.Reset();
}

bool CStateControls::OnCommand(int id, bool running) {
    if (id >= ID_EMULATION_STATE_SLOT_1 && id <= ID_EMULATION_STATE_SLOT_4) {
        // Slot ids are consecutive and slots count from 1: the third item gives 2 + 1 = 3.
        // IsChecked does the reverse.
        m_slots.SetSlot(id - ID_EMULATION_STATE_SLOT_1 + 1);
        Tell("State slot " + std::to_string(m_slots.Slot()));
        return true;
    }
    switch (id) {
        case ID_EMULATION_NEXT_SLOT:
            m_slots.NextSlot();
            Tell("State slot " + std::to_string(m_slots.Slot()));
            return true;
        case ID_EMULATION_SAVE_STATE:
            if (running) PostSave();
            return true;
        case ID_EMULATION_LOAD_STATE:
            if (running) PostLoad();
            return true;
        case ID_EMULATION_RECORD_INPUT:
            if (running) StartRecording();
            return true;
        case ID_EMULATION_STOP_RECORDING:
            m_recorder.Stop();
            return true;
        default:
            return false;
    }
}

bool CStateControls::IsChecked(int id) const { return id == ID_EMULATION_STATE_SLOT_1 + m_slots.Slot() - 1; }

void CStateControls::OnRewindKey(bool down) {
    // Only a press is refused. A release goes through even while recording, so a key pressed
    // before the recording began does not stay held.
    if (down && m_recorder.Recording()) {
        Tell("No rewind while recording");
        return;
    }
    m_rewind.SetHeld(down);
}

void CStateControls::PostSave() {
    const int slot = m_slots.Slot();
    // Slot and folder are captured by value at the time of the command, so choosing another slot
    // before the posted work runs does not redirect the save.
    m_pacer.Post([this, slot, folder = CStateSlots::Folder()](CMachine& machine) {
        std::string said;
        m_slots.Save(machine, slot, folder, &said);
        Tell(said);
    });
}

void CStateControls::PostLoad() {
    const int slot = m_slots.Slot();
    m_pacer.Post([this, slot, folder = CStateSlots::Folder()](CMachine& machine) {
        // Checked inside the posted work, not when the command comes, because a recording may
        // begin or end in between.
        if (m_recorder.Active()) {
            machine.m_log << "State not loaded from slot " << std::to_string(slot)
                          << ": an input recording runs, which the state would leave; stop it first\n";
            Tell("State not loaded: an input recording runs; stop it first");
            return;
        }
        std::string said;
        const bool loaded = m_slots.Load(machine, slot, folder, &said);
        Tell(said);
        // After a failed load the held buttons and the rewind control are left untouched.
        if (!loaded) return;
        m_buttons.PutBack(machine);
        m_rewind.StateLoaded();
    });
}

// The dialog suggests <image name>-input.txt beside the image.
void CStateControls::StartRecording() {
    if (m_recorder.Recording()) {
        // The log belongs to the machine, so even this line is posted to the emulation thread;
        // Tell can be called from here.
        m_pacer.Post([](CMachine& machine) { machine.m_log << "Recording not started: one is running already\n"; });
        Tell("Recording not started: one is running already");
        return;
    }
    const QFileInfo image(m_cartridgePath);
    const QString chosen =
        m_chooseRecording(image.dir().filePath(image.completeBaseName() + QStringLiteral("-input.txt")));
    if (chosen.isEmpty()) return;
    m_recorder.Start(RecordingFiles::For(LocalPath(chosen)), LocalPath(m_cartridgePath));
}

// ---- Emulation thread ----

void CStateControls::RunStarting(CMachine& machine) {
    m_slots.RunStarting();
    m_rewind.RunStarting();
    m_pacer.RunStarting(machine);
    // Prepares the first frame; FrameEnded does the same for each later one.
    m_buttons.FrameStarting(machine);
}

void CStateControls::FrameEnded(CMachine& machine, bool presented) {
    m_buttons.FrameEnded(machine);  // before the recorder notes what the machine is given
    m_recorder.FrameEnded(machine);
    if (m_rewind.Rewinding() && !m_recorder.Active()) {
        // The recorder is tested on entry and also passed as a condition, so that it can be asked
        // again while running backwards. In this branch the frame is not handed to the rewind's
        // FrameEnded, and the pacer's is not called from here.
        m_rewind.RunBackwards(machine, m_buttons, [this] { return !m_recorder.Active(); });
    } else {
        m_rewind.FrameEnded(machine);
        m_pacer.FrameEnded(machine, presented);
    }
    // Comes last, after any state loaded by the pacer's posted work or any step back, so it sees
    // the machine as the next frame will start.
    m_buttons.FrameStarting(machine);
}

void CStateControls::RunEnded(CMachine& machine) {
    m_recorder.RunEnded(machine);
    m_rewind.RunEnded();
}
