// What the DOSBox tests share: a fixture with a DOSBox folder of its own (skipped when dosbox
// is not installed, kept after a failure), runs of the host loader, and RESULT.BIN read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/harness.h"
#include "tests/dos/call_list.h"
#include "tests/dos/dosbox_runner.h"

namespace wd::dos {

// The loader's exit codes stop at 4 (a driver that broke the convention).
inline constexpr int kLoaderMaxExit = 4;

std::vector<uint8_t> ReadBytes(const std::string& path);
uint16_t WordAt(const std::vector<uint8_t>& b, size_t i);

// RESULT.BIN as the loader writes it.
struct LoaderResults {
  uint16_t imageSeg = 0, loadParas = 0, minExtra = 0, handshake = 0;
  std::array<uint16_t, 5> record{};                      // the InterfaceRecord after the handshake
  uint16_t modeStart = 0, modeCalls = 0, modeClose = 0;  // BIOS mode (low) and page (high)
  uint16_t calls = 0, planes = 0;
  std::vector<host::CallResult> perCall;
};
std::optional<LoaderResults> ParseResults(const std::vector<uint8_t>& bytes);

// What one loader run left in the folder.
struct LoaderRun {
  std::optional<std::string> log;
  std::optional<LoaderResults> results;
  std::optional<std::vector<uint8_t>> planes;  // PLANES.BIN
  std::optional<std::vector<uint8_t>> data;    // OUT.BIN
  int exitCode = 0;
};

class DosboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the commands on `machine`; expects DOSBox to end by itself within the time limit.
  DosboxResult Run(const std::string& machine, const std::vector<std::string>& commands,
                   int timeoutSeconds = 60);
  // The loader with `image` as WD1024.EXE and `list` as CALLS.BIN.
  LoaderRun RunLoader(const std::string& machine, const std::string& image, const CallList& list);
  // The loader once for each list, all in one DOSBox run: list k in folder Sk of drive C, where
  // its run leaves its files.
  std::vector<LoaderRun> RunLoaders(const std::string& machine, const std::string& image,
                                    const std::vector<const CallList*>& lists, int timeoutSeconds);
  // What a loader run left in `dir` of drive C ("" for the root).
  LoaderRun Collect(const std::string& dir) const;

  std::string dosbox_;
  std::unique_ptr<DosboxFolder> folder_;
};

}  // namespace wd::dos
