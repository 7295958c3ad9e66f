/*
 * Looks a menu command up in a fixed table and has the host open the view paired with it; an id
 * outside the table returns false and opens nothing.
 */
#include "app/controls/tools_controls.h"

#include "app/window/resource_ids.h"

namespace {
struct ToolItem {
    int command;
    ToolKind kind;
};
constexpr ToolItem kToolItems[] = {
    {ID_TOOLS_TILES, ToolKind::Tiles},         {ID_TOOLS_MAPS, ToolKind::Maps},
    {ID_TOOLS_SPRITES, ToolKind::Sprites},     {ID_TOOLS_MEMORY, ToolKind::Memory},
    {ID_TOOLS_REGISTERS, ToolKind::Registers},
};
}  // namespace

bool CToolsControls::OnCommand(int id) {
    for (const ToolItem& item : kToolItems) {
        if (item.command != id) continue;
        m_host.Open(item.kind);
        return true;
    }
    return false;
}
