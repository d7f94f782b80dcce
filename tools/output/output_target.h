// Where an output's name leads: a regular file replaced through a file beside it, a file with
// other names rewritten in place, the program's standard output, or a device written through.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace wd::tools::staging {

enum class Kind : uint8_t {
  kRename,   // a temporary file beside the target, renamed onto it
  kInPlace,  // a regular file with other names: its contents replaced
  kStdout,   // the program's standard output
  kSpecial,  // opened by its name and written through
};

struct Resolved {
  Kind kind = Kind::kRename;
  std::string target;  // kRename, kInPlace: the file itself; kSpecial: the name to open
  std::string key;     // the same file has the same key
  bool exists = false;
  struct stat st {};
};

std::string KeyOf(const struct stat& st);
std::string Absolute(const std::filesystem::path& p);
std::string ParentOf(const std::string& path);
bool SameAsStandardOutput(const struct stat& st);
// Follows the name's links; throws OutputError for a name that cannot be written.
Resolved Resolve(const std::string& path);
// Opens a device or a file written through.
int OpenThrough(const Resolved& r, const std::string& given);

}  // namespace wd::tools::staging
