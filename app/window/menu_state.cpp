// What the window shows of the session besides the picture: the menu's check marks and
// the items that can act now, the recent cartridges, and the on-screen messages and marks.
#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <cstdio>

#include "app/settings_store.h"
#include "app/window/main_dlg.h"
#include "app/window/menu_bar.h"
#include "app/window/resource_ids.h"

// Called after anything that may change a mark, and before a menu opens: the state of a
// recording or a rewind may change on the emulation thread meanwhile.
void CMainDlg::UpdateChecks() {
    for (QAction* action : m_menu.checked) action->setChecked(IsChecked(action->data().toInt()));
    const bool running = IsRunning();
    EnableMenuItems(m_menu, running, m_stateControls.Recording());
    m_osdControls.Update(running);
}

// From any thread: shown on the window's, where the marks follow (what was told may have
// begun or ended a recording, or a rewind).
void CMainDlg::Notify(const QString& text) {
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            m_osd.Show(text);
            UpdateChecks();
        },
        Qt::QueuedConnection);
}

// A change of the list: stored, and shown in the menu.
void CMainDlg::RecentListChanged() {
    if (!m_recent.Store(CSettingsStore()))
        std::fprintf(stderr, "brisklet: the recent cartridges could not be stored in the settings\n");
    UpdateRecentMenu();
}

void CMainDlg::UpdateRecentMenu() {
    m_pRecentMenu->clear();
    const QStringList& paths = m_recent.Paths();
    for (int i = 0; i < paths.size(); ++i) {
        QAction* action = m_pRecentMenu->addAction(RecentMenuText(i, paths[i]));
        action->setData(ID_FILE_RECENT_FIRST + i);
        action->setToolTip(paths[i]);
        connect(action, &QAction::triggered, this, [this, i] { OnCommand(ID_FILE_RECENT_FIRST + i); });
    }
    if (paths.isEmpty()) m_pRecentMenu->addAction(QStringLiteral("(none yet)"))->setEnabled(false);
}
