// The wd1024 command line: its commands (render, trace, view, compare, help), their options and
// help texts, run on the arguments of one invocation. What the commands print goes to `out` and
// `err`, except the files and the PNG that `-o -` sends to standard output. main() adds what
// belongs to the process: the removal of staged outputs on a signal, out of memory, and the
// check that standard output and standard error took everything.
#pragma once

#include <ostream>

namespace wd::tools {

// argv[0] is the program's name, argv[1] the command. Returns the exit status. `view` replaces
// the process by the viewer and returns only when it cannot start it.
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace wd::tools
