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
    {ID_FILE_SAVE_STATE, KeyAction::SaveState},
    {ID_FILE_LOAD_STATE, KeyAction::LoadState},
    {ID_FILE_NEXT_SLOT, KeyAction::NextSlot},
    {ID_OPTIONS_FULLSCREEN, KeyAction::FullScreen},
};

}  // namespace

// The keys of the program's actions go through the keyboard filter, not through shortcuts
// (which would not see Ctrl held for B): the items only show them.
void CMainDlg::UpdateMenuKeys() {
    for (const ItemKey& itemKey : kItemKeys) {
        for (QAction* action : m_items) {
            if (action->data().toInt() != itemKey.command) continue;
            const std::span<const int> keys = m_input.KeyMap().KeysOf(itemKey.action);
            QString text = action->text().section(QLatin1Char('\t'), 0, 0);
            if (!keys.empty()) text += QLatin1Char('\t') + CKeyMap::KeyName(keys.front());
            action->setText(text);
        }
    }
}

void CMainDlg::OnProgramAction(KeyAction action, bool down) {
    switch (action) {
        case KeyAction::FastForward:
        case KeyAction::Pause:
        case KeyAction::Step:
            m_paceControls.OnAction(action, down);
            m_input.Refresh();
            break;
        case KeyAction::FullScreen:
            if (down) ToggleFullScreen();
            break;
        case KeyAction::Screenshot:
            if (down) SaveScreenshot(false);
            break;
        case KeyAction::Rewind:
            m_stateControls.OnRewindKey(down);
            break;
        case KeyAction::SaveState:
            if (down) m_stateControls.OnCommand(ID_FILE_SAVE_STATE, IsRunning());
            break;
        case KeyAction::LoadState:
            if (down) m_stateControls.OnCommand(ID_FILE_LOAD_STATE, IsRunning());
            break;
        case KeyAction::NextSlot:
            if (down) m_stateControls.OnCommand(ID_FILE_NEXT_SLOT, IsRunning());
            break;
        default:
            return;  // the buttons never come here
    }
    UpdateChecks();
}

bool CMainDlg::TakesProgramAction(KeyAction action) {
    return action == KeyAction::FullScreen || action == KeyAction::Screenshot || IsRunning();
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
