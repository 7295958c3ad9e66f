// The main window's keys: the program actions the keyboard filter hands it (the keys of
// the input room, app/input/), the keys its menu items show, Enter, Escape and F1, and the
// Keys dialog.
#include <QKeyEvent>
#include <QMenuBar>
#include <span>

#include "app/input/keys_dlg.h"
#include "app/window/help_wnd.h"
#include "app/window/main_dlg.h"
#include "app/window/resource_ids.h"

namespace {
// Items that show the key of a program action (the key map's first), after a tab.
struct ItemKey {
    int command;
    KeyAction action;
};
constexpr ItemKey kItemKeys[] = {
    {ID_EMULATION_RESET, KeyAction::Reset},          {ID_EMULATION_PAUSE, KeyAction::Pause},
    {ID_EMULATION_NEXT_FRAME, KeyAction::Step},      {ID_EMULATION_SAVE_STATE, KeyAction::SaveState},
    {ID_EMULATION_LOAD_STATE, KeyAction::LoadState}, {ID_EMULATION_NEXT_SLOT, KeyAction::NextSlot},
    {ID_FILE_SCREENSHOT, KeyAction::Screenshot},     {ID_OPTIONS_FULLSCREEN, KeyAction::FullScreen},
    {ID_OPTIONS_SOUND_ENABLED, KeyAction::Mute},
};

// The window's own key, which the key map never gives away.
QString FixedKeyOf(int command) { return command == ID_HELP_CONTENTS ? QStringLiteral("F1") : QString(); }

}  // namespace

// The keys of the program's actions go through the keyboard filter, not through shortcuts
// (which would not see Ctrl held for B): the items only show them.
void CMainDlg::UpdateMenuKeys() {
    for (QAction* action : m_menu.items) {
        const int command = action->data().toInt();
        QString key = FixedKeyOf(command);
        for (const ItemKey& itemKey : kItemKeys) {
            const std::span<const int> keys = m_input.KeyMap().KeysOf(itemKey.action);
            if (itemKey.command == command && !keys.empty()) key = CKeyMap::KeyName(keys.front());
        }
        QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        if (!key.isEmpty()) text += QLatin1Char('\t') + key;
        action->setText(text);
    }
}

void CMainDlg::OnProgramAction(KeyAction action, bool down) {
    switch (action) {
        case KeyAction::FastForward:
        case KeyAction::FastForwardToggle:
        case KeyAction::Pause:
        case KeyAction::Step:
            m_paceControls.OnAction(action, down);
            m_input.Refresh();
            break;
        case KeyAction::Reset:
            if (down) m_run.OnCommand(ID_EMULATION_RESET);
            break;
        case KeyAction::FullScreen:
            if (down) ToggleFullScreen();
            break;
        case KeyAction::Screenshot:
            if (down) SaveScreenshot(false);
            break;
        case KeyAction::Mute:
            m_soundControls.OnAction(action, down);
            break;
        case KeyAction::Rewind:
            m_stateControls.OnRewindKey(down);
            break;
        case KeyAction::SaveState:
            if (down) m_stateControls.OnCommand(ID_EMULATION_SAVE_STATE, IsRunning());
            break;
        case KeyAction::LoadState:
            if (down) m_stateControls.OnCommand(ID_EMULATION_LOAD_STATE, IsRunning());
            break;
        case KeyAction::NextSlot:
            if (down) m_stateControls.OnCommand(ID_EMULATION_NEXT_SLOT, IsRunning());
            break;
        default:
            return;  // the buttons never come here
    }
    UpdateChecks();
}

bool CMainDlg::TakesProgramAction(KeyAction action) {
    return action == KeyAction::FullScreen || action == KeyAction::Screenshot || action == KeyAction::Mute ||
           IsRunning();
}

void CMainDlg::OnKeyLetGoElsewhere(KeyAction action) {
    if (IsButton(action)) {
        m_input.ReleaseButton(InfoOf(action).mask);
    } else if (action == KeyAction::FastForward || action == KeyAction::Rewind) {
        OnProgramAction(action, false);  // the actions that last while their key is held
    }
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (!IsRunning()) accept();  // while a cartridge runs, Enter is its Start button
        return;
    }
    if (key == Qt::Key_Escape && IsFullScreen()) {
        ToggleFullScreen();  // from full screen, Escape only comes back to the window
        return;
    }
    if (plain && key == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainDlg::RunKeysDialog() {
    CKeysDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    m_input.SetKeyMap(dialog.Map());
    UpdateMenuKeys();
    if (m_pHelp) m_pHelp->ShowContents(m_input.KeyMap(), *m_pMenuBar);
}
