// The call-script format as `wd1024 --help` explains it, with the list of entries.
#pragma once

#include <string>

namespace wd::tools {

std::string ScriptFormatHelp();

}  // namespace wd::tools
