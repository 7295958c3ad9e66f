// The window's menu bar, built from a table of items (the table is the window's own,
// app/window/main_dlg.cpp): popups in the order their items come, submenus within them
// (and within those), check marks, radio groups, separators, keys, items that act only
// while a cartridge runs or a recording is made, and one item that is a submenu filled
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

// When an item can act; otherwise it is shown disabled.
enum class When {
    Always,
    Running,   // a cartridge runs
    Recording  // an input recording is made
};

struct MenuItem {
    const char* popup;
    const char* text;
    int command;
    Mark mark = Mark::None;
    // The item is in this submenu of the popup; "Speed/Fast-Forward": in a submenu of that.
    // The first item of a submenu with separatorBefore puts the separator before the
    // submenu itself.
    const char* submenu = nullptr;
    const char* shortcut = nullptr;
    bool separatorBefore = false;
    When when = When::Always;
};

struct BuiltMenu {
    std::vector<QAction*> items;                         // every item but the filled submenu's, in table order
    std::vector<QAction*> checked;                       // the checkable ones among them
    std::vector<std::pair<QAction*, When>> conditional;  // those that act only at times
    std::vector<QMenu*> popups;                          // the menu bar's own, in order
    QMenu* filled = nullptr;                             // the Mark::Filled item's submenu
};

// Each item's trigger calls onCommand(its command), in context.
BuiltMenu BuildMenuBar(QMenuBar& bar, std::span<const MenuItem> table, QObject* context,
                       const std::function<void(int command)>& onCommand);
// Enables each conditional item by what runs now.
void EnableMenuItems(const BuiltMenu& menu, bool running, bool recording);
