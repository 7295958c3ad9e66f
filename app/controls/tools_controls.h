// The Tools menu: each item opens its developer's view (app/tools/), a second choice
// brings the open one forward.
#pragma once

#include "app/tools/tools_host.h"

class CToolsControls {
public:
    explicit CToolsControls(CToolsHost& host) : m_host(host) {}
    // The Tools items; false for every other id. They work with or without a cartridge.
    bool OnCommand(int id);

private:
    CToolsHost& m_host;
};
