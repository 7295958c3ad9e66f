#include "app/window/menu_bar.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

BuiltMenu BuildMenuBar(QMenuBar& bar, std::span<const MenuItem> table, QObject* context,
                       const std::function<void(int command)>& onCommand) {
    BuiltMenu built;
    QMenu* popup = nullptr;
    const char* popupName = nullptr;
    QMenu* submenu = nullptr;
    const char* submenuName = nullptr;
    QActionGroup* group = nullptr;
    for (const MenuItem& item : table) {
        if (!popupName || qstrcmp(popupName, item.popup) != 0) {
            popup = bar.addMenu(QString::fromUtf8(item.popup));
            popupName = item.popup;
        }
        if (qstrcmp(submenuName, item.submenu) != 0) {
            submenuName = item.submenu;
            submenu = item.submenu ? popup->addMenu(QString::fromUtf8(item.submenu)) : nullptr;
            group = item.submenu ? new QActionGroup(submenu) : nullptr;
        }
        QMenu* const menu = submenu ? submenu : popup;
        if (item.separatorBefore) menu->addSeparator();
        if (item.mark == Mark::Filled) {
            built.filled = menu->addMenu(QString::fromUtf8(item.text));
            built.filled->menuAction()->setData(item.command);
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        action->setCheckable(item.mark == Mark::Check || item.mark == Mark::Radio);
        if (item.mark == Mark::Radio && group) group->addAction(action);
        if (item.shortcut) {
            // With Ctrl (the B button) or Shift held too; the menu shows the plain key.
            const Qt::Key key = QKeySequence(QString::fromUtf8(item.shortcut))[0].key();
            action->setShortcuts({QKeySequence(key), QKeySequence(Qt::ControlModifier | key),
                                  QKeySequence(Qt::ShiftModifier | key),
                                  QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key)});
            action->setAutoRepeat(false);
        }
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, context, [onCommand, command] { onCommand(command); });
        built.items.push_back(action);
        if (action->isCheckable()) built.checked.push_back(action);
    }
    return built;
}
