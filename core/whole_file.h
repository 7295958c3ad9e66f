// Whole files read and written without blocking and without losing the old contents: what
// save states and events files go through.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/types.h"

// Reads the whole file into bytes. Refuses (false, the reason in error, bytes untouched)
// anything that is not a regular file, without blocking on a FIFO or a device, and a file
// larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<u8>& bytes, std::string& error);

// Writes bytes to a unique temporary file beside path, syncs it and renames it over path,
// so the file holds either its old contents or the new ones. False with the reason in
// error; then no temporary file is left and path is as it was.
bool WriteWholeFile(const std::string& path, std::span<const u8> bytes, std::string& error);
