#include "app/controls/state_slots.h"

#include <sys/stat.h>

#include <QStandardPaths>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/safe_file.h"
#include "core/machine.h"
#include "session/machine_state.h"
#include "video/screen_wnd.h"

void CStateSlots::SetSlot(int slot) {
    if (slot >= 1 && slot <= kSlots) m_slot = slot;
}

void CStateSlots::NextSlot() { m_slot = m_slot % kSlots + 1; }

std::string CStateSlots::Folder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) return {};
    return (data + QStringLiteral("/states")).toLocal8Bit().toStdString();
}

std::string CStateSlots::PathOf(const CMachine& machine, int slot, const std::string& folder) {
    if (m_cartridgeHash.empty()) m_cartridgeHash = Sha1Hex(CartridgeHash(machine));
    return folder + "/" + m_cartridgeHash + "-" + std::to_string(slot) + ".state";
}

bool CStateSlots::Save(CMachine& machine, int slot, const std::string& folder) {
    const std::string refused = "State not saved to slot " + std::to_string(slot) + ": ";
    if (folder.empty()) {
        machine.m_log << refused << "the system names no per-user data folder\n";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        machine.m_log << refused << "cannot make the folder " << folder << ": " << made.message() << "\n";
        return false;
    }
    const std::string path = PathOf(machine, slot, folder);
    std::string error;
    if (!safe_file::WriteWholeFile(path, SaveState(machine), error)) {
        machine.m_log << refused << "cannot write " << path << ": " << error << "\n";
        return false;
    }
    machine.m_log << "State saved to slot " << std::to_string(slot) << ": " << path << "\n";
    return true;
}

bool CStateSlots::Load(CMachine& machine, int slot, const std::string& folder) {
    const std::string refused = "State not loaded from slot " + std::to_string(slot) + ": ";
    if (folder.empty()) {
        machine.m_log << refused << "the system names no per-user data folder\n";
        return false;
    }
    const std::string path = PathOf(machine, slot, folder);
    struct stat seen;
    if (lstat(path.c_str(), &seen) != 0 && errno == ENOENT) {
        machine.m_log << "State slot " << std::to_string(slot) << " is empty: no " << path << "\n";
        return false;
    }
    std::vector<u8> state;
    std::string reason;
    if (!safe_file::ReadWholeFile(path, kMaxStateBytes, state, reason) || !LoadState(machine, state, reason)) {
        machine.m_log << refused << reason << ": " << path << "\n";
        return false;
    }
    // The frame buffer came back with the state: it is the picture to show.
    if (machine.m_pScreen) machine.m_pScreen->Present();
    machine.m_log << "State loaded from slot " << std::to_string(slot) << ": " << path << "\n";
    return true;
}
