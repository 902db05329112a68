#pragma once

// The header list ('hdrl') of an AVI file: the main header and, for every
// stream list ('strl'), its header, format, name and OpenDML super index.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_headers.h"
#include "platform/avi/avi_read_failure.h"

struct AviStreamDescription {
  AviStreamHeader header;
  std::vector<uint8_t> format;
  std::string name;
  std::vector<uint8_t> superIndex;  // the 'indx' chunk's data; empty without one
};

struct AviHeaderList {
  AviMainHeader mainHeader;
  std::vector<AviStreamDescription> streams;
};

// Chunk ids name streams by two decimal digits.
inline constexpr std::size_t kMaxAviStreams = 100;

// Fails when the main header or a stream header is missing or short;
// `contentsOffset` is where the contents lie in the file, for the failure.
AviParsed<AviHeaderList> ParseHeaderList(std::span<const uint8_t> contents,
                                         uint64_t contentsOffset);
