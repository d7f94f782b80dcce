// Runs the built wd1024 program in a folder of the test's own and collects what it printed.
// For tests that are given WD1024_PATH.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace wd::test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("wd1024_" + std::string(info->test_suite_name()) + "_" +
                                        info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes a file into the test's folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }

  // Runs wd1024 with `args` (already quoted as needed) in the test's folder. What it prints is
  // collected beside the folder, so the folder holds only what the program wrote.
  RunResult Execute(const std::string& args) { return Shell("\"$WD\" " + args); }

  // Runs a shell command line in the test's folder, with "$WD" naming the program; what it
  // prints to standard output and error is collected unless the command redirects it.
  RunResult Shell(const std::string& command) {
    const std::string out = (dir_.parent_path() / (dir_.filename().string() + ".out")).string();
    const std::string err = (dir_.parent_path() / (dir_.filename().string() + ".err")).string();
    const std::string cmd = "cd " + Quoted(dir_.string()) + " && WD=" + Quoted(WD1024_PATH) +
                            " && { " + command + " ; } >" + Quoted(out) + " 2>" + Quoted(err);
    const int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // The names in the test's folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// A command test that keeps what the last run printed in out_ and err_.
class CapturingCommandTest : public CommandTest {
 protected:
  void Write(const std::string& name, const std::string& text) { CommandTest::Write(name, text); }
  // Runs wd1024 in the test's folder; stdout and stderr land in out_ and err_.
  int Run(const std::string& args) {
    const RunResult r = Execute(args);
    out_ = r.out;
    err_ = r.err;
    return r.status;
  }

  std::string out_, err_;
};

}  // namespace wd::test
