/*
 * Turns a table of items into the popups, nested submenus and actions of a menu bar, and later
 * enables or disables the items that depend on a run or a recording. BuildMenuBar walks the table
 * once, finding or making each item's submenu through SubmenuOf, and returns the actions sorted
 * into lists. EnableMenuItems works from the conditional list alone, so the bar must be built
 * first.
 */
#include "app/window/menu_bar.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {
// The submenu of `parent` titled `title`, made the first time it is named; a separator
// asked for then goes before it.
QMenu* SubmenuOf(QMenu* parent, const QString& title, bool& separatorBefore) {
    for (QAction* action : parent->actions())
        if (action->menu() && action->text() == title) return action->menu();
    if (separatorBefore) parent->addSeparator();
    separatorBefore = false;
    QMenu* submenu = parent->addMenu(title);
    // Kept as a direct child, since BuildMenuBar looks the group up among the submenu's children.
    new QActionGroup(submenu);  // for its radio items
    return submenu;
}
}  // namespace

BuiltMenu BuildMenuBar(QMenuBar& bar, std::span<const MenuItem> table, QObject* context,
                       const std::function<void(int command)>& onCommand) {
    BuiltMenu built;
    QMenu* popup = nullptr;
    const char* popupName = nullptr;
    for (const MenuItem& item : table) {
        // Compared with the previous item only: a popup's items must be adjacent in the table, or
        // a second popup of the same title is made.
        if (!popupName || qstrcmp(popupName, item.popup) != 0) {
            popup = bar.addMenu(QString::fromUtf8(item.popup));
            popupName = item.popup;
            built.popups.push_back(popup);
        }
        QMenu* menu = popup;
        // A copy that SubmenuOf clears once it has spent the separator. With "Speed/Fast-Forward"
        // both new, the separator goes before Speed and none is added inside either.
        bool separatorBefore = item.separatorBefore;
        if (item.submenu)
            for (const QString& title : QString::fromUtf8(item.submenu).split(QLatin1Char('/')))
                menu = SubmenuOf(menu, title, separatorBefore);
        if (separatorBefore) menu->addSeparator();
        if (item.mark == Mark::Filled) {
            built.filled = menu->addMenu(QString::fromUtf8(item.text));
            built.filled->menuAction()->setData(item.command);
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        action->setCheckable(item.mark == Mark::Check || item.mark == Mark::Radio);
        // Direct children only, as a nested submenu holds a group of its own. A radio item outside
        // a submenu joins no group.
        if (item.mark == Mark::Radio && item.submenu)
            menu->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly)->addAction(action);
        if (item.shortcut) {
            // With Ctrl (the B button) or Shift held too; the menu shows the plain key.
            const Qt::Key key = QKeySequence(QString::fromUtf8(item.shortcut))[0].key();
            action->setShortcuts({QKeySequence(key), QKeySequence(Qt::ControlModifier | key),
                                  QKeySequence(Qt::ShiftModifier | key),
                                  QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key)});
            action->setAutoRepeat(false);
        }
        const int command = item.command;
        // Both captures are copies, so the action can fire after this function and its arguments
        // are gone.
        QObject::connect(action, &QAction::triggered, context, [onCommand, command] { onCommand(command); });
        built.items.push_back(action);
        if (action->isCheckable()) built.checked.push_back(action);
        if (item.when != When::Always) built.conditional.emplace_back(action, item.when);
    }
    return built;
}

void EnableMenuItems(const BuiltMenu& menu, bool running, bool recording) {
    for (const auto& [action, when] : menu.conditional) action->setEnabled(when == When::Running ? running : recording);
}
