/*
 * Keeps a machine's state in files named by cartridge and slot, and brings it back. Save and Load
 * run alike: an empty folder is refused first, PathOf names the file, then the state is written or
 * read. Each way out goes through Outcome, so the log and the caller's short text tell of the same
 * result. PathOf keeps the cartridge's hash between calls, so RunStarting has to come before the
 * first call for another cartridge.
 */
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

// Relies on m_slot staying within 1 to kSlots: 3 % 4 + 1 gives 4, and 4 % 4 + 1 gives 1.
void CStateSlots::NextSlot() { m_slot = m_slot % kSlots + 1; }

std::string CStateSlots::Folder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Tested before the suffix goes on: an empty base would become "/states", which Save and Load
    // would not refuse.
    if (data.isEmpty()) return {};
    return (data + QStringLiteral("/states")).toLocal8Bit().toStdString();
}

std::string CStateSlots::PathOf(const CMachine& machine, int slot, const std::string& folder) {
    // Hashed on first use and then reused whatever machine is passed; a hash left from an earlier
    // run would name that cartridge's files.
    if (m_cartridgeHash.empty()) m_cartridgeHash = Sha1Hex(CartridgeHash(machine));
    return folder + "/" + m_cartridgeHash + "-" + std::to_string(slot) + ".state";
}

namespace {
// What a save or a load did: a line in the log, and the same in a few words for the screen.
class Outcome {
public:
    Outcome(CMachine& machine, std::string* said) : m_machine(machine), m_said(said) {}
    bool Say(const std::string& logged, const std::string& shown, bool done) {
        m_machine.m_log << logged << "\n";
        if (m_said) *m_said = shown;
        return done;
    }

private:
    CMachine& m_machine;
    std::string* m_said;
};
}  // namespace

bool CStateSlots::Save(CMachine& machine, int slot, const std::string& folder, std::string* said) {
    Outcome outcome(machine, said);
    const std::string refused = "State not saved to slot " + std::to_string(slot) + ": ";
    if (folder.empty()) {
        const std::string why = refused + "the system names no per-user data folder";
        return outcome.Say(why, why, false);
    }
    // With an error_code the call reports failure instead of throwing, and a folder that already
    // exists is no error.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        return outcome.Say(refused + "cannot make the folder " + folder + ": " + made.message(),
                           refused + "cannot make its folder: " + made.message(), false);
    const std::string path = PathOf(machine, slot, folder);
    std::string error;
    if (!safe_file::WriteWholeFile(path, SaveState(machine), error))
        return outcome.Say(refused + "cannot write " + path + ": " + error, refused + error, false);
    const std::string saved = "State saved to slot " + std::to_string(slot);
    return outcome.Say(saved + ": " + path, saved, true);
}

bool CStateSlots::Load(CMachine& machine, int slot, const std::string& folder, std::string* said) {
    Outcome outcome(machine, said);
    const std::string refused = "State not loaded from slot " + std::to_string(slot) + ": ";
    if (folder.empty()) {
        const std::string why = refused + "the system names no per-user data folder";
        return outcome.Say(why, why, false);
    }
    const std::string path = PathOf(machine, slot, folder);
    struct stat seen;
    // Only ENOENT counts as an empty slot; other failures go on to the read, which gives the
    // reason. lstat does not follow links, so a dangling link is not taken for an empty slot.
    if (lstat(path.c_str(), &seen) != 0 && errno == ENOENT) {
        const std::string empty = "State slot " + std::to_string(slot) + " is empty";
        return outcome.Say(empty + ": no " + path, empty, false);
    }
    std::vector<u8> state;
    std::string reason;
    // LoadState runs only after a complete read, so reason comes from whichever step failed.
    if (!safe_file::ReadWholeFile(path, kMaxStateBytes, state, reason) || !LoadState(machine, state, reason))
        return outcome.Say(refused + reason + ": " + path, refused + reason, false);
    // The frame buffer came back with the state: it is the picture to show.
    if (machine.m_pScreen) machine.m_pScreen->Present();
    const std::string loaded = "State loaded from slot " + std::to_string(slot);
    return outcome.Say(loaded + ": " + path, loaded, true);
}
