// Warnings of the command line: what a script does that draws nothing or not what it says,
// told on standard error as `FILE:LINE: warning: ...`, the first of each kind only.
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
//            bitmap-font text at a Scale other than 1 or with a negative maxLen, stroke text
//            of size 0, a DrawOval radius of 0, an arrow cursor where it cannot be drawn
//   status   OpenGraphics or AllocBuffers reporting a status byte other than 0, or a status
//            of 0 with no capture buffer held (a later OpenGraphics), or a first OpenGraphics
//            whose scale table could not be had although its status reads 0
//   output   a render that writes no file
//
// Each is decided from the driver's own state and, where the driver has one, its own test
// (CanOrient, ScaleRelative): a warning reports what the driver decides, nothing it does not.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tools/replay.h"

namespace wd::tools {

enum class WarningKind : uint8_t { Closed, Clip, Refused, Status, Output };
inline constexpr size_t kWarningKinds = 5;

// Tells the first warning of each kind on `err` as it happens, and counts them all.
class Warnings : public CallWatcher {
 public:
  Warnings(std::string file, std::ostream& err) : file_(std::move(file)), err_(err) {}

  void BeforeCall(const Step& step, const Call& call, std::span<const uint16_t> words) override;
  void AfterCall(const Step& step, const Call& call, const StepOutcome& outcome) override;

  // A warning about the run as a whole, without a line: `wd1024 render: warning: ...`.
  void Tell(WarningKind kind, const std::string& command, const std::string& text);

  size_t Count() const { return count_; }
  // At the end of a run: how many warnings were not shown, if any.
  void Finish(const std::string& command);

 private:
  void Tell(WarningKind kind, int line, const std::string& text);

  std::string file_;
  std::ostream& err_;
  std::array<bool, kWarningKinds> told_{};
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
