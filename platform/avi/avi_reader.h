#pragma once

// An AVI file opened for reading: its headers, its streams and where each
// stream's chunks lie.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_header_list.h"
#include "platform/avi/avi_index.h"
#include "platform/avi/avi_read_failure.h"
#include "platform/avi/input_file.h"

// Where a stream's index came from.
enum class AviIndexKind { kOpenDml, kLegacy, kScan };

class AviReader {
 public:
  // Fails when the file does not open, is no RIFF AVI file or its headers
  // are cut short or broken, or when `stop` says so during a scan of the
  // 'movi' lists (made for want of an index).
  static AviParsed<std::unique_ptr<AviReader>> Open(const char* path, const StopCheck& stop = {});

  const AviMainHeader& MainHeader() const { return headers_.mainHeader; }
  std::size_t StreamCount() const { return headers_.streams.size(); }
  const AviStreamDescription& Stream(std::size_t stream) const { return headers_.streams[stream]; }
  const AviStreamIndex& Index(std::size_t stream) const { return indexes_[stream]; }
  AviIndexKind IndexKind(std::size_t stream) const { return indexKinds_[stream]; }
  uint64_t FileLength() const { return file_->Length(); }
  // The data of the chunks of `code` behind the 'movi' lists, as one run of
  // bytes in file order: its length, and its bytes from `offset` on.
  uint64_t TrailingBytes(uint32_t code) const;
  bool ReadTrailing(uint32_t code, uint64_t offset, std::span<uint8_t> destination,
                    std::string& failure) const;
  // Reads the first destination.size() bytes of a chunk's data; fails also
  // when the file changed since it opened, with the reason in `failure`.
  bool ReadChunkData(const AviIndexEntry& entry, std::span<uint8_t> destination,
                     std::string& failure) const;

 private:
  AviReader(std::unique_ptr<InputFile> file, AviHeaderList headers,
            std::vector<AviFileLayout::Chunk> afterMovie)
      : file_(std::move(file)), headers_(std::move(headers)), afterMovie_(std::move(afterMovie)) {}
  // False when `stop` ended the scan.
  bool BuildIndexes(const AviFileLayout& layout, const StopCheck& stop);
  AviStreamIndex EmptyIndex(std::size_t stream) const;
  std::vector<AviStreamIndex> EmptyIndexes() const;

  std::unique_ptr<InputFile> file_;
  AviHeaderList headers_;
  std::vector<AviFileLayout::Chunk> afterMovie_;
  std::vector<AviStreamIndex> indexes_;
  std::vector<AviIndexKind> indexKinds_;
};
