#pragma once

// The chunk and list codes of RIFF AVI files.

#include "platform/avi/avi_file_services.h"

inline constexpr uint32_t kFourCcRiff = MakeFourCc('R', 'I', 'F', 'F');
inline constexpr uint32_t kFourCcList = MakeFourCc('L', 'I', 'S', 'T');
inline constexpr uint32_t kFourCcAvi = MakeFourCc('A', 'V', 'I', ' ');
inline constexpr uint32_t kFourCcAviExtension = MakeFourCc('A', 'V', 'I', 'X');
inline constexpr uint32_t kFourCcHeaderList = MakeFourCc('h', 'd', 'r', 'l');
inline constexpr uint32_t kFourCcMainHeader = MakeFourCc('a', 'v', 'i', 'h');
inline constexpr uint32_t kFourCcStreamList = MakeFourCc('s', 't', 'r', 'l');
inline constexpr uint32_t kFourCcStreamHeader = MakeFourCc('s', 't', 'r', 'h');
inline constexpr uint32_t kFourCcStreamFormat = MakeFourCc('s', 't', 'r', 'f');
inline constexpr uint32_t kFourCcStreamName = MakeFourCc('s', 't', 'r', 'n');
inline constexpr uint32_t kFourCcSuperIndex = MakeFourCc('i', 'n', 'd', 'x');
inline constexpr uint32_t kFourCcMovieList = MakeFourCc('m', 'o', 'v', 'i');
inline constexpr uint32_t kFourCcLegacyIndex = MakeFourCc('i', 'd', 'x', '1');
