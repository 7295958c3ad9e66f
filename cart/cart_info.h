// What the loader tells about the last cartridge whose header passed its checks: four
// zero-terminated texts, process-wide, shown by the Cartridge Information dialog.
#pragma once

#include "base/types.h"

inline constexpr int kCartTextSize = 50;

extern char g_cartName[kCartTextSize];
extern char g_cartType[kCartTextSize];
extern char g_cartRomSize[kCartTextSize];
extern char g_cartRamSize[kCartTextSize];

// The loader writes the texts on the emulation thread while the user-interface thread may
// show them; both sides go through this lock.
struct CartInfoTexts {
    char name[kCartTextSize];
    char type[kCartTextSize];
    char romSize[kCartTextSize];
    char ramSize[kCartTextSize];
};
CartInfoTexts ReadCartInfoTexts();

struct PublisherEntry {
    u16 code;  // licensee code * 256 + destination code
    const char* name;
};

// Searched in order, first match wins; ends with a row whose name is null.
extern const PublisherEntry g_publishers[];
// Cartridge type names by type code 0..6.
extern const char* const g_cartTypeNames[7];
