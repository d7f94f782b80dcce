// A script's errors as the commands print them: the first kShownErrors lines, then one line
// with the count of the rest, so that a file that is no script at all (a picture, random bytes)
// ends in a page of errors, not in millions of lines.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "tools/script/script.h"

namespace wd::tools {

inline constexpr size_t kShownErrors = 100;

// OpenChecked, printing the script's errors to `err` as above.
inline std::unique_ptr<ScriptText> OpenCheckedPrinting(const std::string& path,
                                                       ScriptSummary& summary, std::ostream& err) {
  size_t seen = 0;
  std::string file;
  std::unique_ptr<ScriptText> text = OpenChecked(path, summary, [&](const ScriptError& e) {
    if (seen++ < kShownErrors) err << e.Message() << '\n';
    file = e.file;
  });
  if (seen > kShownErrors)
    err << EscapeForMessage(file) << ": " << seen - kShownErrors << " more "
        << (seen - kShownErrors == 1 ? "error" : "errors") << " not shown (" << seen
        << " in all)\n";
  return text;
}

}  // namespace wd::tools
