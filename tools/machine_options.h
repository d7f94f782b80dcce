// The machine flags of render, trace and view (--planes, --no-mode-5d, --memory-top,
// --free-memory, --video-mode), the command-line side of a script's `.machine` line: the same
// keys, checked the same way, and winning over the script's line key by key.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tools/machine_settings.h"

namespace wd::tools {

inline void AddMachineOptions(CLI::App& command, MachineSettings& settings) {
  const auto add = [&](const std::string& flag, const std::string& key, const std::string& text,
                       const std::string& type) {
    command
        .add_option_function<std::string>(
            flag,
            [&settings, flag, key](const std::string& value) {
              const std::string why = SetMachineKey(settings, key, value);
              if (!why.empty()) throw CLI::ValidationError(flag, why);
            },
            text)
        ->option_text(type)
        ->group("Machine (as .machine in the script, which these override)");
  };
  add("--planes", "planes", "Display memory per plane: 96, 128 (the default) or 256 KB", "KB");
  add("--memory-top", "memory-top", "The first paragraph past conventional memory (A000h)", "SEG");
  add("--free-memory", "free-memory",
      "Free DOS memory when the first call runs, in paragraphs (instead of --memory-top)", "N");
  add("--video-mode", "video-mode", "The BIOS video mode before OpenGraphics (3)", "N");
  command
      .add_flag_callback(
          "--no-mode-5d", [&settings] { SetMachineKey(settings, "mode-5d", "no"); },
          "A video BIOS without mode 5Dh")
      ->group("Machine (as .machine in the script, which these override)");
}

}  // namespace wd::tools
