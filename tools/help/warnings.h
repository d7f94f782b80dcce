// Warnings of the command line: what a script does that draws nothing or not what it says,
// told on standard error as `FILE:LINE: warning: ...`. Each entry's warning for one reason is
// told the first time (a later SetColor 16 is a repeat of an earlier SetColor 17; SetColor 16
// and SetScale 3 are two warnings), and the repeats are counted at the end; with `all` every
// warning is told.
//
//   closed   a drawing entry while graphics is not open: before OpenGraphics, after
//            CloseGraphics, or after an OpenGraphics that could not set mode 5Dh
//   clip     a drawing entry with a clip window that is still the initial 0 0 0 0, holds no
//            point, or lands wholly or partly off the screen
//   refused  a call whose arguments the driver refuses or cuts: SetColor above 15, SetScale
//            without a table for the factor, SaveRegion off the screen or too large or before
//            OpenGraphics, RestoreRegion with nothing saved, CaptureRows without a buffer or
//            with no rows or more than 128, DrawBitmapRel with an orientation it cannot turn,
//            DrawArc with no radius, rays on both sides or no capture buffer, a filled slanted
//            WideLine without a capture buffer (drawn as its outline), DrawGrid spacing 0,
//            bitmap-font text at a Scale other than 1 or with a negative maxLen or with a byte
//            80h-9Fh (no glyph: bit 7 marks the character below it), stroke text of size 0, a
//            DrawOval radius of 0, an arrow cursor where it cannot be drawn
//   length   a list shorter than what the entry reads where the check of the script cannot
//            know it: a turned bitmap (orientation 1 to 7) is read as stored only when the
//            driver can turn it, which the capture buffer decides at run time (the lists whose
//            length the call's own words fix are checked before the run)
//   status   OpenGraphics or AllocBuffers reporting a status byte other than 0, or a status
//            of 0 with no capture buffer held (a later OpenGraphics), or a first OpenGraphics
//            whose scale table could not be had although its status reads 0
//   output   a render that writes no file and compares with no picture
//
// Each is decided from the driver's own state and its own rules (the predicates beside the
// entries: FitRegion, PlaceArrow, ChooseArcHalf, CanOrient, ScaleTableHolds, ScaleRelative): a
// warning reports what the driver decides, nothing it does not.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "tools/script/replay.h"

namespace wd::tools {

// One warning as found.
struct Warning {
  int line = 0;       // the script line; 0 for a warning about the run as a whole
  std::string text;   // what follows "warning: "
  bool told = false;  // told on the error stream (the first of its entry and reason, or all)
};

// Watches a run's calls, tells each warning on `err` as it is found and keeps the newest.
class Warnings : public CallWatcher {
 public:
  // `all`: tell every warning, repeats included.
  Warnings(std::string file, std::ostream& err, bool all = false)
      : file_(std::move(file)), err_(err), all_(all) {}

  void BeforeCall(const Step& step, const Call& call, std::span<const uint16_t> words) override;
  void AfterCall(const Step& step, const Call& call, const StepOutcome& outcome) override;

  // A warning about the run as a whole, without a line: `COMMAND: warning: TEXT`. `reason`
  // names it for telling repeats apart (a string that lives as long as the program).
  void TellRun(std::string_view reason, const std::string& command, const std::string& text);

  // Every warning found, repeats included.
  size_t Count() const { return count_; }
  // The warnings found but not told: repeats of one entry's reason.
  size_t Repeats() const { return count_ - shown_; }
  // The newest warning found, told or not (the viewer shows it in its status lines).
  const std::optional<Warning>& Newest() const { return newest_; }
  // A warning as told: "FILE:LINE: warning: TEXT", or "COMMAND: warning: TEXT" for the run.
  std::string Message(const Warning& w) const;
  // At the end of a run: how many repeats were not told, if any.
  void Finish(const std::string& command);

 private:
  // A warning of `slot` (-1: none) for `reason`, a static string naming why.
  void Tell(int slot, std::string_view reason, int line, const std::string& text);

  std::string file_;
  std::string command_;  // of the last warning about the run
  std::ostream& err_;
  bool all_;
  std::set<std::pair<int, std::string_view>> told_;
  std::optional<Warning> newest_;
  size_t count_ = 0;
  size_t shown_ = 0;
  // What the script has done so far that the driver's state does not say.
  bool opened_ = false;        // an OpenGraphics has run
  bool closed_ = false;        // a CloseGraphics has run since
  bool modeMissing_ = false;   // the last OpenGraphics could not set mode 5Dh
  bool clipSet_ = false;       // SetClipWindow or RestoreState has run
  uint16_t openMaxScale_ = 1;  // maxScale of the OpenGraphics or AllocBuffers running
  bool tableHeld_ = false;     // a scale table was held before that call
};

}  // namespace wd::tools
