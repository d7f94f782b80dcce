// wd_docs: the manual page and the bash completion of wd1024, made at build time from the
// program's own help texts (its command line run in this process) and its tables (the entry
// catalogue of driver/slots.def, the script reader's directives), so that neither can tell
// another story than `wd1024 --help`.
//   wd_docs man OUT          the manual page, wd1024.1
//   wd_docs completion OUT   the bash completion: the commands, their options and values, the
//                            entry names and the directives
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/entry_catalog.h"
#include "tools/cli/command_line.h"
#include "tools/script/script.h"

namespace {

// What `wd1024 ARGS...` prints on standard output.
std::string Run(std::vector<std::string> args) {
  args.insert(args.begin(), "wd1024");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  wd::tools::RunCommandLine(static_cast<int>(args.size()), argv.data(), out, err);
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A heading of the help: capitals and spaces from the start of the line, as "EXIT STATUS".
bool IsHeading(std::string_view line) {
  if (line.size() < 3 || line[0] == ' ') return false;
  for (const char c : line)
    if (c != ' ' && (c < 'A' || c > 'Z')) return false;
  return true;
}

// The commands, as the help lists them under "Subcommands:".
std::vector<std::string> Commands(const std::string& help) {
  std::vector<std::string> commands;
  bool listed = false;
  for (const std::string& line : Lines(help)) {
    if (line == "Subcommands:") {
      listed = true;
    } else if (listed) {
      if (!line.starts_with("  ")) break;
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return commands;
}

// One option of a command's help: "  -o,--output TEXT   The PNG ..." has the names -o and
// --output and the value TEXT; a flag has no value.
struct Option {
  std::vector<std::string> names;
  std::string value;
  std::vector<std::string> choices;  // from a value "native|image" or "TEXT:{text,jsonl}"
  std::string text;                  // what it does
};

std::vector<std::string> Split(std::string_view s, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == by) {
      if (i > start) parts.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::vector<Option> Options(const std::string& help) {
  std::vector<Option> options;
  for (const std::string& line : Lines(help)) {
    if (IsHeading(line)) break;
    if (!line.starts_with("  -")) continue;
    const size_t end = line.find("  ", 2);
    const std::string head = line.substr(2, end - 2);
    const size_t space = head.find(' ');
    Option o;
    if (end != std::string::npos) o.text = line.substr(line.find_first_not_of(' ', end));
    o.names = Split(head.substr(0, space), ',');
    if (space != std::string::npos) {
      o.value = head.substr(space + 1);
      const size_t brace = o.value.find('{');
      if (brace != std::string::npos) {
        o.choices = Split(o.value.substr(brace + 1, o.value.find('}') - brace - 1), ',');
      } else if (o.value.find('|') != std::string::npos) {
        o.choices = Split(o.value.substr(0, o.value.find(' ')), '|');
      }
    }
    options.push_back(o);
  }
  return options;
}

// Whether an option's text says its value is a file or a folder.
bool NamesAFile(std::string_view text) {
  for (const std::string_view word : {"file", "folder", "PNG", "picture"})
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

std::string Join(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// A line of help text as troff shows it unchanged in no-fill mode.
std::string Troff(std::string_view line) {
  std::string s;
  if (line.starts_with(".") || line.starts_with("'")) s = "\\&";
  for (const char c : line) {
    if (c == '\\') {
      s += "\\e";
    } else if (c == '-') {
      s += "\\-";
    } else {
      s += c;
    }
  }
  return s;
}

// A block of help lines: headings become sections (or subsections), the rest stays as printed.
void WriteText(std::ostream& out, const std::vector<std::string>& lines, const char* heading) {
  bool inText = false;
  for (const std::string& line : lines) {
    if (IsHeading(line)) {
      if (inText) out << ".fi\n";
      out << heading << ' ' << line << "\n.nf\n";
      inText = true;
      continue;
    }
    if (!inText) {
      out << ".nf\n";
      inText = true;
    }
    out << Troff(line) << '\n';
  }
  if (inText) out << ".fi\n";
}

std::string ManPage() {
  const std::string help = Run({"--help"});
  const std::vector<std::string> lines = Lines(help);
  std::vector<std::string> version = Lines(Run({"--version"}));
  std::vector<std::string> topHeadings;
  for (const std::string& line : lines)
    if (IsHeading(line)) topHeadings.push_back(line);

  std::ostringstream out;
  out << ".\\\" Made by wd_docs from the help texts of wd1024; edit those instead.\n";
  out << ".TH WD1024 1 \"\" \"" << Troff(version.empty() ? "wd1024" : version[0])
      << "\" \"User Commands\"\n";
  std::string summary = lines.empty() ? "" : lines[0];
  if (summary.starts_with("wd1024: ")) summary = summary.substr(8);
  if (summary.ends_with(".")) summary.pop_back();
  out << ".SH NAME\nwd1024 \\- " << Troff(summary) << '\n';

  const std::vector<std::string> commands = Commands(help);
  out << ".SH SYNOPSIS\n.nf\n";
  for (const std::string& c : commands)
    for (const std::string& line : Lines(Run({c, "--help"})))
      if (line.starts_with("Usage: ")) out << Troff(line.substr(7)) << '\n';
  out << ".fi\n";

  // The whole help, then each command's own part: its text up to the first of the sections
  // every command shares with the whole help.
  out << ".SH DESCRIPTION\n";
  WriteText(out, lines, ".SH");
  // The help topics that are no command's: the script format and the trace's blocks.
  for (const char* topic : {"script", "trace-output", "keys"})
    WriteText(out, Lines(Run({"help", topic})), ".SH");
  out << ".SH COMMANDS\n";
  for (const std::string& c : commands) {
    std::vector<std::string> own;
    for (const std::string& line : Lines(Run({c, "--help"}))) {
      bool shared = false;
      for (const std::string& h : topHeadings) shared = shared || line == h;
      if (shared) break;
      own.push_back(line);
    }
    out << ".SS " << c << '\n';
    WriteText(out, own, ".TP\n.B");
  }
  out << ".SH VERSION\n";
  WriteText(out, version, ".SH");
  return out.str();
}

std::string Completion() {
  const std::string help = Run({"--help"});
  std::vector<std::string> entries;
  for (const wd::host::EntryInfo& e : wd::host::kEntryCatalog) entries.emplace_back(e.name);
  std::vector<std::string> directives;
  for (const std::string_view d : wd::tools::DirectiveNames()) directives.emplace_back(d);
  const std::vector<std::string> commands = Commands(help);

  std::ostringstream out;
  out << "# bash completion for wd1024, made by wd_docs from the program's help texts and\n"
         "# tables: the commands and their options, the entry names and the directives.\n"
         "_wd1024_words() {\n"
         "  COMPREPLY=($(compgen -W \"$1\" -- \"$cur\"))\n"
         "}\n"
         "_wd1024_files() {\n"
         "  local IFS=$'\\n'\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  if [ -n \"$1\" ]; then\n"
         "    COMPREPLY=($(compgen -f -X \"!*.$1\" -- \"$cur\") $(compgen -d -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "_wd1024() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local command=\"\" i\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in -*) ;; *) command=${COMP_WORDS[i]}; break ;; esac\n"
         "  done\n"
         "  local commands=\""
      << Join(commands) << "\"\n  local entries=\"" << Join(entries) << "\"\n  local directives=\""
      << Join(directives) << "\"\n";
  out << "  case $command in\n"
         "    \"\") _wd1024_words \"$commands --help --version\" ;;\n";
  for (const std::string& c : commands) {
    const std::string commandHelp = Run({c, "--help"});
    std::vector<std::string> names;
    std::vector<std::string> valueCases;
    for (const Option& o : Options(commandHelp)) {
      names.insert(names.end(), o.names.begin(), o.names.end());
      if (o.value.empty()) continue;
      std::string action;
      if (!o.choices.empty()) {
        action = "_wd1024_words \"" + Join(o.choices) + "\"";
      } else if (o.names.back() == "--entry") {
        action = "_wd1024_words \"$entries\"";
      } else if (o.value.starts_with("TEXT") && NamesAFile(o.text)) {
        action = "_wd1024_files";
      } else {
        action = ":";  // a number, a list of lines or of trace parts
      }
      std::string pattern;
      for (const std::string& n : o.names) pattern += (pattern.empty() ? "" : "|") + n;
      valueCases.push_back("        " + pattern + ") " + action + "; return ;;\n");
    }
    // The command's own arguments: a call script, two PNGs, a help topic or other files.
    std::string positional = "_wd1024_files";
    if (commandHelp.find("Usage: wd1024 " + c + " [OPTIONS] script") != std::string::npos)
      positional = "_wd1024_files calls";
    if (c == "compare") positional = "_wd1024_files png";
    if (c == "help") positional = "_wd1024_words \"$commands $entries $directives\"";
    out << "    " << c << ")\n      case $prev in\n";
    for (const std::string& v : valueCases) out << v;
    out << "      esac\n      case $cur in\n        -*) _wd1024_words \"" << Join(names)
        << "\" ;;\n        *) " << positional << " ;;\n      esac\n      ;;\n";
  }
  out << "  esac\n}\ncomplete -F _wd1024 wd1024\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[1] : "";
  if (what != "man" && what != "completion") {
    std::cerr << "usage: wd_docs man|completion OUT\n";
    return 2;
  }
  const std::string text = what == "man" ? ManPage() : Completion();
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "wd_docs: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
