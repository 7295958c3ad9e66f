// The window's menu bar, built from a table of items (the table is the window's own,
// app/window/main_dlg.cpp): popups in the order their items come, submenus within them,
// check marks, radio groups, separators, keys, and one item that is a submenu filled
// while the program runs (the recent cartridges).
#pragma once

#include <functional>
#include <span>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

enum class Mark {
    None,
    Check,
    Radio,  // one of the submenu's items
    Filled  // the item is a submenu of its own, filled while the program runs
};

struct MenuItem {
    const char* popup;
    const char* text;
    int command;
    Mark mark = Mark::None;
    const char* submenu = nullptr;  // the item is in this submenu of the popup
    const char* shortcut = nullptr;
    bool separatorBefore = false;
};

struct BuiltMenu {
    std::vector<QAction*> items;    // every item but the filled submenu's, in table order
    std::vector<QAction*> checked;  // the checkable ones among them
    QMenu* filled = nullptr;        // the Mark::Filled item's submenu
};

// Each item's trigger calls onCommand(its command), in context.
BuiltMenu BuildMenuBar(QMenuBar& bar, std::span<const MenuItem> table, QObject* context,
                       const std::function<void(int command)>& onCommand);
