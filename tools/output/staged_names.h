// The names of staged files and of the old contents of replaced ones carry the process id, so
// that a later run can tell the leftovers of runs that were killed from those of live ones.
#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <string>
#include <string_view>

namespace wd::tools::staging {

std::string StagedName(const std::string& base, const char* what, int attempt);
pid_t StagedNamePid(std::string_view name);
void RemoveLeftovers(const std::string& dir, std::ostream& notices);

}  // namespace wd::tools::staging
