/*
 * Compile-time version constants, inline so that several sources can include them.
 */
#pragma once

#include <array>

// The version block of the program.
inline constexpr std::array<int, 4> kFileVersion = {1, 1, 0, 0};
inline constexpr std::array<int, 4> kProductVersion = {1, 1, 0, 0};
inline constexpr int kVersionLanguage = 0x0411;  // Japanese
inline constexpr int kVersionCodePage = 0x04B0;  // UTF-16
// Written out by hand from kFileVersion, {1, 1, 0, 0} as "1, 1, 0, 0": nothing ties the two, so
// change both together.
inline constexpr const char* kFileVersionText = "1, 1, 0, 0";
inline constexpr const char* kProductVersionText = "1, 1, 0, 0";
inline constexpr const char* kFileDescription = "Torvex";
inline constexpr const char* kInternalName = "Torvex";
inline constexpr const char* kOriginalFilename = "Torvex";
inline constexpr const char* kProductName = "Torvex";
