/*
 * Turns a list of DOS commands into one bounded DOSBox process and gives back what that process
 * left behind. A DosboxFolder owns a temporary tree, and its methods write files into the part
 * that becomes drive C, start DOSBox on it and read the results afterwards. Both ways of starting
 * a run end in Launch, which forks, redirects the child's streams to a log, waits with a deadline
 * and reads the log. Input files have to be in place before a run, and output files are read after
 * it returns and before the folder object is destroyed.
 */
#include "tests/dos/dosbox_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace wd::dos {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBatchName = "WDRUN.BAT";

// %MACHINE% is a placeholder that Run replaces before writing the file; only its first occurrence
// is replaced, so it must stand here exactly once.
constexpr const char* kConfig = R"([sdl]
fullscreen=false
output=surface
[dosbox]
machine=%MACHINE%
memsize=16
[render]
frameskip=10
[cpu]
core=auto
cputype=auto
cycles=max
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[dos]
xms=false
ems=false
umb=false
[ipx]
ipx=false
)";

// A file that cannot be opened reads as an empty string, so callers that must tell missing from
// empty check for existence first.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Searches PATH in order and takes the first entry that may be executed; empty PATH elements are
// skipped.
std::string FindDosbox() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / "dosbox";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

std::vector<std::string> ExitCodeCommands(const std::string& file, int maxCode) {
  // IF ERRORLEVEL k holds for every code from k up.
  std::vector<std::string> commands;
  // With maxCode 4, a program that exits with 3 passes the tests for 1, 2 and 3, which leaves
  // three lines. A code above maxCode leaves maxCode lines and cannot be told from it.
  for (int k = 1; k <= maxCode; ++k)
    commands.push_back("if errorlevel " + std::to_string(k) + " echo " + std::to_string(k) + ">> " +
                       file);
  return commands;
}

int ExitCodeOf(const std::optional<std::string>& file) {
  if (!file) return 0;
  int lines = 0;
  // Counts line ends rather than reading the numbers, so the lines "1", "2", "3" give 3.
  for (const char c : *file) lines += c == '\n';
  return lines;
}

DosboxFolder::DosboxFolder(const std::string& name) {
  // The process id keeps test processes that run at the same time apart. Two live objects with the
  // same name in one process would share the folder, and the second would empty it.
  root_ = fs::temp_directory_path() / ("wd1024_dosbox_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(root_);
  drive_ = root_ / "c";
  fs::create_directories(drive_);
  fs::create_directories(root_ / "home");
}

DosboxFolder::~DosboxFolder() {
  if (keep_) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  fs::remove_all(root_, ec);
}

void DosboxFolder::MakeFolder(const std::string& dosName) {
  fs::create_directories(drive_ / dosName);
}

void DosboxFolder::Put(const std::string& dosName, std::span<const uint8_t> bytes) {
  std::ofstream out(drive_ / dosName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (drive_ / dosName).string());
}

void DosboxFolder::Copy(const fs::path& from, const std::string& dosName) {
  fs::copy_file(from, drive_ / dosName, fs::copy_options::overwrite_existing);
}

std::optional<std::vector<uint8_t>> DosboxFolder::Get(const std::string& dosName) const {
  const fs::path p = drive_ / dosName;
  if (!fs::exists(p)) return std::nullopt;
  const std::string s = ReadAll(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::optional<std::string> DosboxFolder::GetText(const std::string& dosName) const {
  const fs::path p = drive_ / dosName;
  if (!fs::exists(p)) return std::nullopt;
  return ReadAll(p);
}

DosboxResult DosboxFolder::Run(const std::string& dosbox, const std::string& machine,
                               const std::vector<std::string>& commands, int timeoutSeconds) const {
  std::string config = kConfig;
  // 9 is the length of "%MACHINE%"; with svga_paradise the line becomes machine=svga_paradise.
  config.replace(config.find("%MACHINE%"), 9, machine);
  const fs::path confPath = root_ / "dosbox.conf";
  std::ofstream(confPath) << config;

  std::string batch;
  for (const std::string& c : commands) batch += c + "\r\n";
  batch += "exit\r\n";
  std::ofstream(drive_ / kBatchName, std::ios::binary) << batch;

  // Each `-c` value is a single argument with no shell in between; the quotes around the drive
  // path are for DOSBox's own parsing of the mount line.
  std::vector<std::string> args = {dosbox,
                                   "-conf",
                                   confPath.string(),
                                   "-c",
                                   "mount c \"" + drive_.string() + "\"",
                                   "-c",
                                   "c:",
                                   "-c",
                                   kBatchName,
                                   "-c",
                                   "exit"};
  return Launch(args, timeoutSeconds);
}

DosboxResult DosboxFolder::RunConfig(const std::string& dosbox, const fs::path& config,
                                     int timeoutSeconds) const {
  // Started in drive C's folder, as a user starts it in the folder of the files; the `-c exit`
  // runs after the configuration's own commands.
  return Launch({dosbox, "-conf", fs::absolute(config).string(), "-c", "exit"}, timeoutSeconds,
                drive_);
}

DosboxResult DosboxFolder::Launch(std::vector<std::string> args, int timeoutSeconds,
                                  const fs::path& workDir) const {
  const fs::path logPath = root_ / "dosbox.log";
  const fs::path home = root_ / "home";
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start dosbox");
  if (pid == 0) {
    const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    // _exit ends the child without running the parent's exit handlers or flushing its copied stdio
    // buffers.
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  DosboxResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    // WNOHANG makes this return 0 while DOSBox still runs, so the loop can watch the deadline.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      r.finished = true;
      break;
    }
    // Reached only when the child had not ended at the check above. The blocking waitpid after the
    // kill reaps it, and finished stays false.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A DOSBox ended by a signal of its own counts as finished but keeps exitStatus at -1, as does a
  // run that was timed out.
  if (r.finished && WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
  r.output = ReadAll(logPath);
  return r;
}

}  // namespace wd::dos
