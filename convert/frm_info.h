#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// What an FRM capture holds, from a walk over its record headers.
struct FrmInfo {
  uint64_t fileBytes = 0;
  uint32_t wholeRecords = 0;                              // header and all its data
  uint32_t cutShortRecords = 0;                           // data cut short by the end of the file
  uint32_t recordsWithoutData = 0;                        // dataSize 0: no frame
  std::map<std::pair<int32_t, int32_t>, uint32_t> sizes;  // width x height
  std::map<int32_t, uint32_t> types;                      // picture type code
  std::map<int16_t, uint32_t> bitDepths;
  struct Gap {
    int32_t first = 0;  // first frame number missing
    int64_t missing = 0;
  };
  std::optional<int32_t> firstFrame;  // smallest frame number
  std::optional<int32_t> lastFrame;   // largest frame number
  std::vector<Gap> gaps;              // missing frame numbers between records in file order
  uint32_t backwardSteps = 0;         // a frame number not above the one before
  uint64_t bytesAfterLastRecord = 0;  // a piece of a header too short to read
};

// Walks the records of `path`; the system's reason when it cannot be read.
std::variant<FrmInfo, std::string> ReadFrmInfo(const std::string& path);
