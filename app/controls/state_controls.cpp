#include "app/controls/state_controls.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "app/window/resource_ids.h"

namespace {
QString ChooseRecordingFile(const QString& suggested) {
    QFileDialog dialog(nullptr, QStringLiteral("Record Input"), QString(), QStringLiteral("Input recordings (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

CStateControls::CStateControls(CPacer& pacer, IPaceClock& clock)
    : m_chooseRecording(ChooseRecordingFile), m_pacer(pacer), m_rewind(pacer, clock), m_recorder(pacer, m_buttons) {}

// ---- User-interface thread ----

void CStateControls::BeginRun(const QString& cartridgePath) {
    m_cartridgePath = cartridgePath;
    m_buttons.Reset();
    m_recorder.BeginRun();
    m_rewind.SetHeld(false);
}

bool CStateControls::OnCommand(int id, bool running) {
    if (id >= ID_FILE_STATE_SLOT_1 && id <= ID_FILE_STATE_SLOT_4) {
        m_slots.SetSlot(id - ID_FILE_STATE_SLOT_1 + 1);
        return true;
    }
    switch (id) {
        case ID_FILE_NEXT_SLOT:
            m_slots.NextSlot();
            return true;
        case ID_FILE_SAVE_STATE:
            if (running) PostSave();
            return true;
        case ID_FILE_LOAD_STATE:
            if (running) PostLoad();
            return true;
        case ID_FILE_RECORD_INPUT:
            if (running) StartRecording();
            return true;
        case ID_FILE_STOP_RECORDING:
            m_recorder.Stop();
            return true;
        default:
            return false;
    }
}

bool CStateControls::IsChecked(int id) const { return id == ID_FILE_STATE_SLOT_1 + m_slots.Slot() - 1; }

void CStateControls::OnRewindKey(bool down) {
    if (down && m_recorder.Recording()) return;
    m_rewind.SetHeld(down);
}

void CStateControls::PostSave() {
    const int slot = m_slots.Slot();
    m_pacer.Post(
        [this, slot, folder = CStateSlots::Folder()](CMachine& machine) { m_slots.Save(machine, slot, folder); });
}

void CStateControls::PostLoad() {
    const int slot = m_slots.Slot();
    m_pacer.Post([this, slot, folder = CStateSlots::Folder()](CMachine& machine) {
        if (m_recorder.Active()) {
            machine.m_log << "State not loaded from slot " << std::to_string(slot)
                          << ": an input recording runs, which the state would leave; stop it first\n";
            return;
        }
        if (!m_slots.Load(machine, slot, folder)) return;
        m_buttons.PutBack(machine);
        m_rewind.StateLoaded();
    });
}

// The dialog suggests <image name>-input.txt beside the image.
void CStateControls::StartRecording() {
    if (m_recorder.Recording()) {
        m_pacer.Post([](CMachine& machine) { machine.m_log << "Recording not started: one is running already\n"; });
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
}

void CStateControls::FrameEnded(CMachine& machine, bool presented) {
    m_recorder.FrameEnded(machine);
    if (m_rewind.Rewinding() && !m_recorder.Active()) {
        m_rewind.RunBackwards(machine, m_buttons, [this] { return !m_recorder.Active(); });
        return;
    }
    m_rewind.FrameEnded(machine);
    m_pacer.FrameEnded(machine, presented);
}

void CStateControls::RunEnded(CMachine& machine) {
    m_recorder.RunEnded(machine);
    m_rewind.RunEnded();
}
