// Machine states: everything that makes the next instruction of a machine behave as it
// would have, as one block of bytes (docs/state_format.md gives the layout). A state is
// taken and put back on the emulation thread between two instructions, at the frame
// observer's RunStarting or FrameEnded, where everything in the machine is canonical.
//
// A state holds the register file, the line tick's counters, the machine's fields that
// carry from one instruction to the next (bank numbers, timer period, serial byte, palette
// state, joypad byte, tile data and map bases), the address space from 0x8000 up, the frame
// buffer and every cartridge RAM bank. ROM is not in it: the state names the cartridge by
// the SHA-1 of its ROM banks and loads only into that cartridge.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "base/types.h"

class CMachine;

// The version written. Version 1 (the same layout without the checksum at the end) still
// loads, with every other check.
inline constexpr u32 kStateVersion = 2;
inline constexpr u32 kOldestStateVersion = 1;
// The largest state any cartridge has (128 RAM banks); a bigger file is no state.
inline constexpr std::size_t kMaxStateBytes = 2u << 20;

// SHA-1 of the cartridge's ROM banks, bank 0 first: for an image of whole banks, the
// SHA-1 of the image file.
Sha1Digest CartridgeHash(const CMachine& machine);

// The machine's state, header included.
std::vector<u8> SaveState(const CMachine& machine);

// The CRC-32 (zlib's) a state of version 2 ends with: of all the bytes before it.
u32 StateChecksum(std::span<const u8> covered);

// Puts the state back into the machine. Checks the magic, version, length, checksum,
// cartridge hash and every value before it changes anything: a state that fails gives false with the
// reason, one line of text, and leaves the machine as it was. The joypad byte comes back
// with the state; a caller that holds buttons of its own sets them again afterwards.
bool LoadState(CMachine& machine, std::span<const u8> state, std::string& reason);

// The state without its header and checksum, for keeping many of one running machine in
// memory (the rewind history): no hash or checksum to compute, and the same range checks
// on the way back in.
std::size_t StateBodySize(const CMachine& machine);
void CaptureStateBody(const CMachine& machine, std::span<u8> body);  // body: StateBodySize bytes
bool RestoreStateBody(CMachine& machine, std::span<const u8> body, std::string& reason);
