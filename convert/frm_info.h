#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "frame/frm_frame_header.h"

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

// One record of a capture as a script reaches it: where its picture starts
// in the file and the MD5 of the picture's bytes.
struct FrmRecordInfo {
  uint32_t position = 0;  // 0-based, in file order
  FrmFrameHeader header;
  uint64_t pictureOffset = 0;  // the byte behind the header
  // The picture's bytes the file holds, without the fill behind them: as
  // many as the size and type need (all the data for a type without
  // decoding), fewer when the record is cut short.
  uint64_t pictureBytes = 0;
  // The header and all of its dataSize bytes, at least one, are there: the
  // records --info counts as whole.
  bool whole = false;
  std::string md5;     // lower-case hex of those bytes; empty without data
};

// Every record of `path` with its picture's digest, reading each picture
// once; the system's reason when it cannot be read. A trailing piece of a
// header is no record.
std::variant<std::vector<FrmRecordInfo>, std::string> ReadFrmRecords(const std::string& path);
