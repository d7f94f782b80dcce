// The help texts that are not one command's options: the call-script format (`wd1024 help
// script`), with the list of entries, each directive's part of it (`wd1024 help .machine`), what a
// first script gets wrong (in `wd1024 --help`) and the help topics.
#pragma once

#include <string>
#include <string_view>

namespace wd::tools {

// The whole format: arguments, output, directives, files, errors and the entries.
std::string ScriptFormatHelp();
// The format's section on the directives, for one of them (".png", ".machine", ...): they are
// told together, each beside the others. Empty for a name that is no directive.
std::string DirectiveHelp(std::string_view directive);
// FIRST STEPS: what a first script gets wrong most often.
std::string_view FirstStepsHelp();
// HELP TOPICS: what `wd1024 help` tells besides the commands.
std::string_view HelpTopicsHelp();

}  // namespace wd::tools
