#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// What the command line asks for.
struct ConvertRequest {
  int32_t flipVertical = 1;
  std::string frameRateText = "30.0";
  int32_t pictureSelection = 0;  // UYVY; -1 for --type none
  bool force = false;
  std::string source;
  std::string destination;
};
struct HelpRequest {};
struct VersionRequest {};
struct UsageError {
  std::string problem;
};

using CommandLine = std::variant<ConvertRequest, HelpRequest, VersionRequest, UsageError>;

// Parses the arguments behind the program name. Options and the two paths
// may come in any order; "--" ends the options; --fps and --type take their
// value as the next argument or after "=".
CommandLine ParseCommandLine(std::span<const std::string> arguments);

// The --help text and the short hint printed with a usage error.
std::string HelpText();
std::string UsageHint();
