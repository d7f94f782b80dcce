// Runs DOSBox 0.74 headless on a folder of the test's own, mounted as drive C: a generated
// configuration (the machine, the fastest CPU, no sound, no other devices), the dummy SDL video
// and audio drivers and a private HOME. The commands go into a batch file that ends with
// `exit`, run by a `-c` line: DOSBox 0.74 keeps only about a dozen `-c` lines and drops the
// rest, and the `-exit` switch does not end a run started with `-c`. The run is bounded by a
// time limit and ended by its process id when it passes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wd::dos {

// The dosbox program on PATH, or an empty string when it is not installed.
std::string FindDosbox();

struct DosboxResult {
  bool finished = false;  // ended by itself within the time limit
  int exitStatus = -1;
  std::string output;  // what DOSBox itself printed
};

// The commands that leave the exit code of the program run just before them in `file`, up to
// maxCode, through `IF ERRORLEVEL`: one line for every level the code reaches. (DOSBox opens a
// command's output file even when the IF does not hold, so each level appends.)
std::vector<std::string> ExitCodeCommands(const std::string& file, int maxCode);
// The exit code such a file gives: its number of lines; 0 when it is empty or missing.
int ExitCodeOf(const std::optional<std::string>& file);

class DosboxFolder {
 public:
  // A fresh temporary folder named after `name`; removed again by the destructor.
  explicit DosboxFolder(const std::string& name);
  ~DosboxFolder();
  DosboxFolder(const DosboxFolder&) = delete;
  DosboxFolder& operator=(const DosboxFolder&) = delete;

  // Leaves the folder in place when the object goes, for a look after a failure.
  void Keep() { keep_ = true; }
  const std::filesystem::path& Path() const { return root_; }

  // A folder of drive C, by its DOS name.
  void MakeFolder(const std::string& dosName);
  // Files of drive C, by their DOS names (upper case, 8.3; FOLDER/NAME in a folder).
  void Put(const std::string& dosName, std::span<const uint8_t> bytes);
  void Copy(const std::filesystem::path& from, const std::string& dosName);
  std::optional<std::vector<uint8_t>> Get(const std::string& dosName) const;
  std::optional<std::string> GetText(const std::string& dosName) const;

  DosboxResult Run(const std::string& dosbox, const std::string& machine,
                   const std::vector<std::string>& commands, int timeoutSeconds = 60) const;
  // DOSBox with the configuration file `config` alone, started in drive C's folder, ended by
  // `-c exit` after the configuration's own commands.
  DosboxResult RunConfig(const std::string& dosbox, const std::filesystem::path& config,
                         int timeoutSeconds = 60) const;

 private:
  DosboxResult Launch(std::vector<std::string> args, int timeoutSeconds,
                      const std::filesystem::path& workDir = {}) const;

  std::filesystem::path root_;   // the configuration, HOME and DOSBox's own output
  std::filesystem::path drive_;  // drive C
  bool keep_ = false;
};

}  // namespace wd::dos
