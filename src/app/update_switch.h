#pragma once
// The apply-update switch of the command line: "--quenvar-apply-update" followed by the pairs
// "--source", "--target", "--backup" and "--log", each with a path.

#include <optional>
#include <span>
#include <string>

namespace quenvar {

// The four paths of the apply-update mode, each exactly as the command line gave it (bytes,
// not converted to Unicode).
struct UpdateHelperArgs {
  std::string source;  // the staged new executable
  std::string target;  // the launcher executable to replace
  std::string backup;  // where the old executable is kept during the swap
  std::string log;     // the update log file
  // "--wait-pid": the launcher that started the copy, to wait for before swapping; optional.
  std::string wait_pid;
};

inline constexpr std::string_view kApplyUpdateSwitch = "--quenvar-apply-update";

// Reads the command line without the program name. Returns the four paths when the first
// argument is exactly the switch and all four flags got a value; otherwise nothing, and the
// launcher starts normally. Flags and values pair strictly two by two: an unknown flag swallows
// the argument after it, a repeated flag keeps its last value, a lone trailing flag is dropped.
std::optional<UpdateHelperArgs> parse_update_switch(std::span<const std::string> args);

}  // namespace quenvar
