// Unnamed temporary files and whole writes to file descriptors: what the script reader and the
// output files keep on disk instead of in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace wd::tools {

// A read-write file with no name in $TMPDIR (or /tmp), gone when closed. Returns -1 with
// `reason` set when none can be made.
int OpenAnonymousTemp(std::string& reason);

// Writes all of `bytes`, going on after interrupted and short writes. False with `reason`.
bool WriteAll(int fd, std::span<const uint8_t> bytes, std::string& reason);

// Copies everything in `from`, from its start, to `to`. A failed read sets `readFailed`.
bool CopyFile(int from, int to, std::string& reason, bool* readFailed = nullptr);

}  // namespace wd::tools
