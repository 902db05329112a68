#pragma once

#include <cstdint>
#include <string>

// Name of output file `index` of `fileCount`: the destination itself for a
// single file, otherwise "%s-%d.avi" with the destination up to the last
// ".avi" of its file name (the whole path when the file name has none), so
// numbered files stay in the destination's folder.
std::string AviOutputName(const std::string& destination, uint32_t fileCount, uint32_t index);
