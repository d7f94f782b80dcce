// The command-line fuzzer: every input is one run of `wd1024 render` or `wd1024 trace` as main()
// makes it, in a folder of its own. The input's first line is the command line after the
// program's name: its words, separated by spaces, tabs or NULs; a first word other than `render` or
// `trace` makes it a render with every word an option. The word `@` stands for the script's
// name, which otherwise comes last. The rest of the input is the script, written to the file
// s.calls in the folder.
//
// The folder holds, before each run, a few files of the user's own (keep.txt, keep.png, which
// also serves as an --expect picture, and the empty folders dir and shot.png). After the run the
// promises of the command line are checked:
//   - the exit status is 0, 1 or 2; a script the reader refuses never exits 0, and the errors
//     the command line prints for it are the reader's, each as s.calls:LINE: reason, in order;
//   - what it prints on standard error holds no control byte but the line end;
//   - a run that fails leaves the folder as it was, with no staged file, half-written output or
//     hidden folder left behind; a run that succeeds (or whose screen only differs from the
//     --expect picture) changes only files its command line or, for render, its script names,
//     and every PNG it leaves reads back whole;
//   - `trace -o FILE` writes the trace that it prints without -o.
// Names that leave the folder (a `/` or `..` in any word or in a directive's file name) are not
// run. Standard input reads as empty and standard output goes nowhere during a run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "machine/adapter.h"
#include "tests/fuzz/finding.h"
#include "tools/cli/command_line.h"
#include "tools/output/file_output.h"
#include "tools/output/picture.h"
#include "tools/script/script.h"

namespace wd::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScriptName = "s.calls";
// Script lines a run takes: enough for every entry and directive, few enough that an input
// costs milliseconds. With --frames, which writes a PNG per call, fewer.
constexpr size_t kMaxLines = 64;
constexpr size_t kMaxFrameLines = 8;
constexpr size_t kMaxWords = 24;

// The folder's entries: a file's contents, or a folder.
struct Entry {
  bool folder = false;
  std::string bytes;
};
using Tree = std::map<std::string, Entry>;

std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Tree List(const fs::path& root) {
  Tree t;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_directory() && !e.is_symlink())
      t[name] = Entry{true, {}};
    else
      t[name] = Entry{false, ReadWhole(e.path())};
  }
  return t;
}

// The run's folder and, beside it, the one TMPDIR names; made once per process.
struct Sandbox {
  fs::path root;
  fs::path work;
  fs::path tmp;
  Tree initial;
  int devNull = -1;

  Sandbox() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/wd1024-cli-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    root = buf.data();
    work = root / "work";
    tmp = root / "tmp";
    fs::create_directories(work);
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const machine::Adapter blank;
    const std::vector<uint8_t> png = tools::EncodePicturePng(blank, tools::PictureRows::Screen);
    initial["dir"] = Entry{true, {}};
    initial["keep.png"] = Entry{false, std::string(png.begin(), png.end())};
    initial["keep.txt"] = Entry{false, "the user's own file\n"};
    initial["shot.png"] = Entry{true, {}};  // a folder with a PNG's name: no output fits there
    Restore({});
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Puts the folder back as `initial` holds it, given what it holds now.
  void Restore(const Tree& now) {
    std::error_code ec;
    for (const auto& [name, e] : now)
      if (!initial.count(name)) fs::remove_all(work / name, ec);
    for (const auto& [name, e] : initial) {
      const auto is = now.find(name);
      if (is != now.end() && is->second.folder == e.folder && is->second.bytes == e.bytes) continue;
      fs::remove_all(work / name, ec);
      if (e.folder)
        fs::create_directories(work / name);
      else
        std::ofstream(work / name, std::ios::binary) << e.bytes;
    }
  }
};

Sandbox& TheSandbox() {
  static Sandbox& s = *new Sandbox();
  return s;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string w;
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\0') {  // an argument holds no NUL
      if (!w.empty()) words.push_back(std::move(w));
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(std::move(w));
  return words;
}

bool LeavesFolder(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos;
}

bool EndsWithPng(std::string_view name) {
  if (name.size() < 4) return false;
  std::string end(name.substr(name.size() - 4));
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

struct Run {
  int status = 0;
  std::string out;
  std::string err;
};

// RunCommandLine in the folder, standard input and output on /dev/null.
Run RunIn(Sandbox& box, const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  std::vector<char*> ptrs;
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  const fs::path home = fs::current_path();
  const int savedIn = ::dup(STDIN_FILENO), savedOut = ::dup(STDOUT_FILENO);
  std::fflush(stdout);
  ::dup2(box.devNull, STDIN_FILENO);
  ::dup2(box.devNull, STDOUT_FILENO);
  fs::current_path(box.work);
  std::ostringstream out, err;
  Run r;
  r.status = tools::RunCommandLine(static_cast<int>(ptrs.size() - 1), ptrs.data(), out, err);
  fs::current_path(home);
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(savedIn);
  ::close(savedOut);
  r.out = out.str();
  r.err = err.str();
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

void RunCliInput(const uint8_t* data, size_t size) {
  Sandbox& box = TheSandbox();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  std::vector<std::string> words = Words(input.substr(0, nl));
  std::string script(nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1));
  if (words.size() > kMaxWords) words.resize(kMaxWords);
  std::string command = "render";
  if (!words.empty() && (words[0] == "render" || words[0] == "trace")) {
    command = words[0];
    words.erase(words.begin());
  }
  bool frames = false, placed = false;
  for (std::string& w : words) {
    if (LeavesFolder(w)) return;
    frames |= w.starts_with("--frames");
    if (w == "@") {
      w = kScriptName;
      placed = true;
    }
  }
  if (!placed) words.push_back(kScriptName);
  // The first lines of the script only.
  const size_t maxLines = frames ? kMaxFrameLines : kMaxLines;
  size_t cut = 0;
  for (size_t n = 0; n < maxLines && cut != std::string::npos; ++n) {
    cut = script.find('\n', cut);
    if (cut != std::string::npos) ++cut;
  }
  if (cut != std::string::npos) script.resize(cut);

  // What the reader makes of the script, and the files its directives name.
  const tools::ReadResult read = tools::ParseScript(script, kScriptName);
  std::set<std::string> named;
  {
    const std::unique_ptr<tools::ScriptText> text =
        tools::ScriptText::FromMemory(script, kScriptName);
    tools::StepReader steps(*text, /*skipBadLines=*/true);
    while (const tools::Step* s = steps.Next()) {
      std::string_view path;
      if (const auto* p = std::get_if<tools::PngDirective>(&s->action)) path = p->path;
      if (const auto* d = std::get_if<tools::DumpDirective>(&s->action)) path = d->path;
      if (path.empty()) continue;
      if (LeavesFolder(path)) return;
      if (command == "render") named.insert(std::string(path));
    }
  }
  // The names the command line may write: each word, what follows an `=` in it, and what
  // follows `-o` written together with it.
  std::string traceFile;  // `trace -o FILE` with FILE a file of the folder
  int outputWords = 0;    // words that give -o
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    named.insert(w);
    if (const size_t eq = w.find('='); eq != std::string::npos) named.insert(w.substr(eq + 1));
    if (w.starts_with("-o")) named.insert(w.substr(2));
    outputWords += w.starts_with("-o") || w.starts_with("--output");
    if (command == "trace" && (w == "-o" || w == "--output") && i + 1 < words.size() &&
        words[i + 1] != "-")
      traceFile = words[i + 1];
  }

  {
    std::ofstream f(box.work / kScriptName, std::ios::binary);
    f << script;
  }
  Tree before = box.initial;
  before[kScriptName] = Entry{false, script};

  std::vector<std::string> argv = {"wd1024", command};
  argv.insert(argv.end(), words.begin(), words.end());
  const Run r = RunIn(box, argv);

  std::vector<std::string> log;
  {
    std::string line = "wd1024";
    for (size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    log.push_back(line);
    log.push_back("exit status " + std::to_string(r.status));
    for (const std::string& l : Lines(r.err)) log.push_back("stderr: " + l);
  }

  if (Verbose()) {
    for (const std::string& l : log) std::fprintf(stderr, "%s\n", l.c_str());
    std::fprintf(stderr, "stdout: %zu bytes\n", r.out.size());
  }
  if (r.status < 0 || r.status > 2) ReportFinding("an exit status other than 0, 1 or 2", log);
  for (const char c : r.err)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
      ReportFinding("a control byte on standard error", log);
  if (r.status != 0 && r.err.empty()) ReportFinding("a failure that says nothing", log);
  if (!r.err.empty() && r.err.back() != '\n')
    ReportFinding("standard error does not end with a line end", log);

  // -h, --help and --version print and end before the script is read.
  const bool helped =
      r.status == 0 && r.err.empty() &&
      (r.out.find("\nUsage: ") != std::string::npos ||
       (r.out.starts_with("wd1024 ") && r.out.find("\ndriver: ") != std::string::npos));
  // A refused script: never a success, and its errors as the reader tells them. With a word
  // `-` the script may be standard input instead, which reads as empty.
  const bool fromStdin = std::find(words.begin(), words.end(), "-") != words.end();
  if (!read.ok() && !fromStdin) {
    if (r.status == 0 && !helped)
      ReportFinding("a script the reader refuses ran with exit status 0", log);
    std::vector<std::string> printed;
    const std::string prefix = std::string(kScriptName) + ":";
    for (const std::string& l : Lines(r.err)) {
      size_t digits = prefix.size();
      while (digits < l.size() && std::isdigit(static_cast<unsigned char>(l[digits]))) ++digits;
      if (l.starts_with(prefix) && digits > prefix.size() && l.compare(digits, 2, ": ") == 0)
        printed.push_back(l);
    }
    if (!printed.empty()) {
      std::vector<std::string> expected;
      for (const tools::ScriptError& e : read.errors) expected.push_back(e.Message());
      if (printed != expected) {
        for (const std::string& e : expected) log.push_back("the reader: " + e);
        ReportFinding("the errors printed for a bad script are not the reader's", log);
      }
    }
  }

  // The folder afterwards.
  const Tree after = List(box.work);
  if (Verbose())
    for (const auto& [name, e] : after)
      if (!before.count(name) || before.at(name).bytes != e.bytes)
        std::fprintf(stderr, "written: %s, %zu bytes\n", name.c_str(), e.bytes.size());
  if (!fs::is_empty(box.tmp)) ReportFinding("a file left in TMPDIR", log);
  const bool mismatch =
      r.status == 1 && r.err.find("wd1024 render: the screen and ") != std::string::npos;
  const bool committed = r.status == 0 || mismatch;
  auto isNamed = [&](const std::string& name) {
    if (named.count(name)) return true;
    // A file of a named folder: a frame of --frames.
    const fs::path p(name);
    return p.has_parent_path() && named.count(p.parent_path().string()) &&
           p.filename().string().starts_with("frame-") && EndsWithPng(name);
  };
  for (const auto& [name, e] : before) {
    const auto now = after.find(name);
    if (now == after.end()) {
      log.push_back(name);
      ReportFinding("a file of the folder is gone", log);
    }
    if (now->second.folder == e.folder && now->second.bytes == e.bytes) continue;
    if (!committed || !isNamed(name)) {
      log.push_back(name);
      ReportFinding(
          committed ? "a file that was not named changed" : "a file changed by a run that failed",
          log);
    }
  }
  for (const auto& [name, e] : after) {
    if (before.count(name)) continue;
    if (!committed || !isNamed(name)) {
      log.push_back(name);
      ReportFinding(
          committed ? "a file that was not named appeared" : "a file appeared in a run that failed",
          log);
    }
  }
  // What a successful run wrote reads back whole.
  for (const auto& [name, e] : after) {
    const auto was = before.find(name);
    if (e.folder || (was != before.end() && was->second.bytes == e.bytes)) continue;
    if (EndsWithPng(name) && e.bytes.starts_with("\x89PNG")) {
      try {
        const tools::Image image = tools::ReadPngImage((box.work / name).string());
        if (image.width % machine::Adapter::kWidth != 0 || image.width == 0)
          ReportFinding("a PNG " + std::to_string(image.width) + " pixels wide", log);
      } catch (const tools::PictureReadError& x) {
        log.push_back(name);
        ReportFinding(std::string("a PNG that does not read: ") + x.what(), log);
      }
    }
  }
  // The trace in a file is the trace on standard output: the same run again without -o.
  if (r.status == 0 && !helped && !traceFile.empty() && outputWords == 1) {
    const auto f = after.find(traceFile);
    if (f != after.end() && !f->second.folder) {
      std::vector<std::string> again = {"wd1024", "trace"};
      for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-o" || words[i] == "--output") {
          ++i;
          continue;
        }
        again.push_back(words[i]);
      }
      const Run plain = RunIn(box, again);
      if (plain.status == 0 && plain.out != f->second.bytes)
        ReportFinding("the trace written with -o is not the one printed without it", log);
    }
  }
  box.Restore(List(box.work));
}

}  // namespace
}  // namespace wd::fuzz

// The x86 processor library keeps a bitmap of the code on a page its guest writes (the image's
// entry frame shares a page with its stubs) and never frees it when the engine is closed: its
// leak, not the command line's, so the leak check passes over what it allocated there.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:tb_invalidate_phys_page_fast\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::RunCliInput(data, size);
  return 0;
}
