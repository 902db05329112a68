#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What an AVI file holds, from its headers and indexes.
struct AviStreamInfo {
  std::string type;   // fccType: "vids", "auds", ...
  // video: the format's biCompression (BI_RGB, BI_RLE8, BI_RLE4,
  // BI_BITFIELDS by name); audio: the WAVEFORMATEX tag (an extensible
  // format's sub-format) by its name (PCM, IEEE_FLOAT, ...) or as 0x0000;
  // else fccHandler
  std::string codec;
  // libavcodec's name of the codec, when the file has a stream that only
  // the codec module reads, which opens it anyway; else empty.
  std::string codecName;
  int32_t width = 0;  // video only
  int32_t height = 0;     // negative: a top-down bitmap
  uint16_t bitCount = 0;  // video only
  uint32_t rate = 0;      // dwRate
  uint32_t scale = 0;     // dwScale
  uint32_t length = 0;    // dwLength, in the stream's own units (samples for audio)
  uint64_t frames = 0;    // entries of the stream's index
  uint64_t emptyFrames = 0;  // video: of them dropped frames (AviPositionRepeats)
  std::string index;      // "idx1", "OpenDML" or "scan"
};

struct AviInfo {
  uint64_t fileBytes = 0;
  std::vector<AviStreamInfo> streams;
  std::optional<std::size_t> convertedStream;  // the stream a conversion takes
  bool convertible = false;
  std::string reason;  // why it cannot be converted
};

// Duration of a stream in seconds: a video stream's frames, any other
// stream's length (audio chunks hold many samples); none without a rate.
std::optional<double> StreamSeconds(const AviStreamInfo& stream);

// Whether the conversion's frame decoder opens stream `stream` of `path` and
// delivers its first frame as the conversion needs it; why not otherwise.
std::optional<std::string> ConversionProblem(const std::string& path, std::size_t stream);

// Reads the headers of `path`; why not when it cannot be read as AVI.
std::variant<AviInfo, std::string> ReadAviInfo(const std::string& path);
