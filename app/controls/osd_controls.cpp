/*
 * Derives what is shown over the picture from the pacer and the state controls, and passes it to
 * the COsd. Update works everything out afresh and remembers nothing, so it can be called at any
 * time and repeatedly. The on/off choice for messages lives in the COsd and is copied to the
 * settings on each change.
 */
#include "app/controls/osd_controls.h"

#include "app/emu_app.h"
#include "app/window/resource_ids.h"

namespace {
QString FastForwardMark(u32 speed) {
    // Tested first because this value marks a mode and is not a multiple to print; a speed of 4
    // gives "×4".
    if (speed == kSpeedUnlimited) return QStringLiteral("Fast-forward, unlimited");
    return QStringLiteral("Fast-forward \u00d7%1").arg(speed);
}
}  // namespace

void COsdControls::Load() { m_osd.SetMessagesOn(theApp.GetProfileInt(kOnScreenSection, kMessagesEntry, 1) != 0); }

bool COsdControls::OnCommand(int id) {
    if (id != ID_OPTIONS_OSD_MESSAGES) return false;
    m_osd.SetMessagesOn(!m_osd.MessagesOn());
    theApp.WriteProfileInt(kOnScreenSection, kMessagesEntry, m_osd.MessagesOn() ? 1 : 0);
    return true;
}

bool COsdControls::IsChecked(int id) const { return id == ID_OPTIONS_OSD_MESSAGES && m_osd.MessagesOn(); }

void COsdControls::Update(bool running) {
    const bool rewinding = running && m_states.Rewind().Held() && m_states.Rewind().Rewinding();  // R down
    // Rewinding wins, so these two marks are not shown together; Paused and Recording are decided
    // independently.
    const bool fastForward = running && !rewinding && m_pacer.FastForward();  // at the pace it gives
    // A mark that does not apply is given an empty text rather than passed over, so that an
    // earlier one does not linger.
    m_osd.SetMark(OsdMark::Paused, running && m_pacer.Paused() ? QStringLiteral("Paused") : QString());
    m_osd.SetMark(OsdMark::FastForward, fastForward ? FastForwardMark(m_pacer.ForwardSpeed()) : QString());
    m_osd.SetMark(OsdMark::Rewinding, rewinding ? QStringLiteral("Rewinding") : QString());
    m_osd.SetMark(OsdMark::Recording, running && m_states.Recording() ? QStringLiteral("Recording") : QString());
    m_osd.SetHint(running ? QString() : QString::fromUtf8(kOsdStartHint));
}
