// The driver option and the machine flags of render, trace and view (--planes, --no-mode-5d,
// --no-second-bank, --memory-top, --free-memory, --video-mode), the command-line side of a
// script's `.machine` line: the same keys, checked the same way, and winning over the script's
// line key by key.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host/cpu_runner.h"
#include "tools/machine/machine_settings.h"

namespace wd::tools {

// `--driver native|image`, for the commands that run a script (render, trace and view).
inline void AddDriverOption(CLI::App& command, host::DriverKind& driver) {
  command
      .add_option_function<std::string>(
          "--driver", [&driver](const std::string& name) { host::ParseDriverName(name, driver); },
          "Run the driver natively (the default) or as the 16-bit image WD1024.EXE on the "
          "stand-in PC's x86 processor (the environment variable WD1024_IMAGE names another "
          "image file)")
      ->check(CLI::IsMember({"native", "image"}))
      ->option_text("native|image");
}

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
  command
      .add_flag_callback(
          "--no-second-bank", [&settings] { SetMachineKey(settings, "second-bank", "no"); },
          "An adapter whose second bank register does not map (DOSBox's Paradise)")
      ->group("Machine (as .machine in the script, which these override)");
}

}  // namespace wd::tools
