/*
 * Runs the host loader inside DOSBox and turns the files it leaves into values a test can compare.
 * A run first fills the fixture's folder with the image, the loader and the call lists, then hands
 * DOSBox one batch of commands, and only afterwards reads the results back. The steps share that
 * folder, which exists once SetUp has found dosbox. A file that is absent or malformed becomes an
 * empty optional, so the test decides whether that is a failure.
 */
#include "tests/dos/dosbox_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace wd::dos {

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian: bytes 5B A5 give 0xA55B. An index past the end throws through at().
uint16_t WordAt(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<uint16_t>(b.at(i) | (b.at(i + 1) << 8));
}

std::optional<LoaderResults> ParseResults(const std::vector<uint8_t>& b) {
  constexpr size_t kHead = 32;
  if (b.size() < kHead || WordAt(b, 0) != 1) return std::nullopt;
  LoaderResults r;
  r.imageSeg = WordAt(b, 2);
  r.loadParas = WordAt(b, 4);
  r.minExtra = WordAt(b, 6);
  r.handshake = WordAt(b, 8);
  for (size_t i = 0; i < r.record.size(); ++i) r.record[i] = WordAt(b, 10 + 2 * i);
  r.modeStart = WordAt(b, 20);
  r.modeCalls = WordAt(b, 22);
  r.modeClose = WordAt(b, 24);
  r.calls = WordAt(b, 26);
  r.planes = WordAt(b, 28);
  // The size must match exactly, four bytes for each call: 3 calls make 32 + 12 = 44 bytes. This
  // also keeps the reads below within the buffer.
  if (b.size() != kHead + 4u * r.calls) return std::nullopt;
  for (size_t i = 0; i < r.calls; ++i)
    r.perCall.push_back({WordAt(b, kHead + 4 * i), WordAt(b, kHead + 4 * i + 2)});
  return r;
}

void DosboxTest::SetUp() {
  dosbox_ = FindDosbox();
  if (dosbox_.empty())
    GTEST_SKIP() << "dosbox is not installed (Debian package dosbox; scripts/install-deps.sh "
                    "installs it)";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  folder_ = std::make_unique<DosboxFolder>(info->name());
}

void DosboxTest::TearDown() {
  // TearDown runs after a skipped SetUp too, when there is no folder yet.
  if (folder_ && HasFailure()) {
    folder_->Keep();
    std::printf("DOSBox folder kept for a look: %s\n", folder_->Path().c_str());
  }
}

DosboxResult DosboxTest::Run(const std::string& machine, const std::vector<std::string>& commands,
                             int timeoutSeconds) {
  DosboxResult r = folder_->Run(dosbox_, machine, commands, timeoutSeconds);
  // A timeout is a non-fatal failure, so callers still collect whatever files were written.
  EXPECT_TRUE(r.finished) << "DOSBox did not end within its time limit:\n" << r.output;
  return r;
}

LoaderRun DosboxTest::Collect(const std::string& dir) const {
  const std::string at = dir.empty() ? "" : dir + "/";
  LoaderRun r;
  r.log = folder_->GetText(at + "LOG.TXT");
  if (const auto b = folder_->Get(at + "RESULT.BIN")) r.results = ParseResults(*b);
  r.planes = folder_->Get(at + "PLANES.BIN");
  r.data = folder_->Get(at + "OUT.BIN");
  r.exitCode = ExitCodeOf(folder_->GetText(at + "RC.TXT"));
  return r;
}

LoaderRun DosboxTest::RunLoader(const std::string& machine, const std::string& image,
                                const CallList& list) {
  folder_->Copy(image, "WD1024.EXE");
  folder_->Copy(WDHOST_PATH, "WDHOST.EXE");
  folder_->Put("CALLS.BIN", list.bytes);
  std::vector<std::string> commands = {"WDHOST > LOG.TXT"};
  for (std::string& c : ExitCodeCommands("RC.TXT", kLoaderMaxExit)) commands.push_back(c);
  Run(machine, commands);
  return Collect("");
}

std::vector<LoaderRun> DosboxTest::RunLoaders(const std::string& machine, const std::string& image,
                                              const std::vector<const CallList*>& lists,
                                              int timeoutSeconds) {
  folder_->Copy(image, "WD1024.EXE");
  folder_->Copy(WDHOST_PATH, "WDHOST.EXE");
  std::vector<std::string> commands;
  for (size_t k = 0; k < lists.size(); ++k) {
    const std::string dir = "S" + std::to_string(k);
    folder_->MakeFolder(dir);
    folder_->Put(dir + "/CALLS.BIN", lists[k]->bytes);
    commands.push_back("cd " + dir);
    commands.push_back("C:\\WDHOST.EXE CALLS.BIN C:\\WD1024.EXE > LOG.TXT");
    for (std::string& c : ExitCodeCommands("RC.TXT", kLoaderMaxExit)) commands.push_back(c);
    // Back to the root, since the next list's "cd S1" is relative.
    commands.push_back("cd \\");
  }
  Run(machine, commands, timeoutSeconds);
  std::vector<LoaderRun> runs;
  for (size_t k = 0; k < lists.size(); ++k) runs.push_back(Collect("S" + std::to_string(k)));
  return runs;
}

}  // namespace wd::dos
