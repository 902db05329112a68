#pragma once

// Where the parts of an AVI file lie: the header list, the 'movi' lists of
// every RIFF part (AVI and AVIX) and the legacy index. Sizes of 0, and sizes
// that pass the end of the file, as a writer that never finished leaves
// them, reach to the end of the enclosing chunk.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/avi/avi_read_failure.h"
#include "platform/avi/input_file.h"
#include "platform/avi/riff_chunk_reader.h"

struct AviByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
};

struct AviFileLayout {
  AviByteRange headerList;  // the contents of 'hdrl', list type excluded
  // Each 'movi' list from its list type (the base of idx1 offsets) to its end.
  std::vector<AviByteRange> movieLists;
  std::optional<AviByteRange> legacyIndex;  // the data of 'idx1'
  // Chunks other than lists and 'idx1' behind a 'movi' list, in file
  // order: their code and data.
  struct Chunk {
    uint32_t id = 0;
    AviByteRange data;
  };
  std::vector<Chunk> afterMovie;
};

// Fails when the file is no RIFF AVI file or its header list is cut short.
AviParsed<AviFileLayout> ReadFileLayout(const InputFile& file);
