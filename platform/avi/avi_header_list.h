#pragma once

// The header list ('hdrl') of an AVI file: the main header and, for every
// stream list ('strl'), its header, format, name and where its OpenDML
// super index lies. Only what is kept is read; other chunks, JUNK among
// them, are stepped over however large they claim to be.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/avi/avi_file_layout.h"
#include "platform/avi/avi_headers.h"
#include "platform/avi/avi_read_failure.h"
#include "platform/avi/input_file.h"

struct AviStreamDescription {
  AviStreamHeader header;
  std::vector<uint8_t> format;
  std::string name;
  std::optional<AviByteRange> superIndex;  // the 'indx' chunk's data
};

struct AviHeaderList {
  AviMainHeader mainHeader;
  std::vector<AviStreamDescription> streams;
};

// Chunk ids name streams by two decimal digits.
inline constexpr std::size_t kMaxAviStreams = 100;
// The most of a stream format ('strf') kept: a bitmap header with a colour
// table or bit masks, or a codec's header with its extradata, takes a few
// kilobytes at most. A larger format is refused.
inline constexpr uint64_t kMaxStreamFormatSize = 1 << 20;
// The most of a stream name ('strn') read; the name ends at its first zero
// byte or there.
inline constexpr uint64_t kMaxStreamNameSize = 256;

// Fails when the main header or a stream header is missing or short, when
// a stream format is larger than kMaxStreamFormatSize, or when a chunk that
// is kept cannot be read.
AviParsed<AviHeaderList> ParseHeaderList(const InputFile& file, const AviByteRange& contents);
