// Where the window's cartridges come from besides the command line and the recent list:
// the file dialog of File > Open..., and a drop on the window.
#pragma once

#include <QString>

class QMimeData;

// Asks for a cartridge image (*.gb); empty when cancelled.
QString ChooseCartridgeFile();
// A drop the window takes: one local file named *.gb, a regular file (no folder), as an
// absolute path; empty for many files, or anything else (the pointer shows it).
QString DroppedCartridge(const QMimeData* data);
