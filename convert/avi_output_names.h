#pragma once

#include <cstdint>
#include <string>

// Name of output file `index` of `fileCount`: the destination itself for a
// single file, otherwise "%s-%d.avi" with the destination up to the last
// ".avi" of its file name, found ignoring case and kept in its case
// (OUT.AVI gives OUT-0.AVI); the whole path and ".avi" when the file name
// has none. Numbered files stay in the destination's folder.
std::string AviOutputName(const std::string& destination, uint32_t fileCount, uint32_t index);
