#include "platform/avi/avi_reader.h"

#include <algorithm>

#include "platform/avi/riff_fourcc.h"

AviParsed<std::unique_ptr<AviReader>> AviReader::Open(const char* path, const StopCheck& stop) {
  auto file = InputFile::Open(path);
  if (!file) return file.Failure();
  const auto layout = ReadFileLayout(**file);
  if (!layout) return layout.Failure();
  auto headers = ParseHeaderList(**file, layout->headerList);
  if (!headers) return headers.Failure();
  std::unique_ptr<AviReader> reader(
      new AviReader(std::move(*file), std::move(*headers), layout->afterMovie));
  if (!reader->BuildIndexes(*layout, stop)) {
    return StoppedReading(layout->movieLists.front().begin - 8, "list 'movi'");
  }
  return reader;
}

// Only a picture (of video or DV type 1) stands for a time; other empty
// chunks hold nothing.
AviStreamIndex AviReader::EmptyIndex(std::size_t stream) const {
  return AviStreamIndex(IsPictureStream(headers_.streams[stream].header.fccType)
                            ? AviEmptyChunks::kRepeatFrame
                            : AviEmptyChunks::kHoldNothing);
}

std::vector<AviStreamIndex> AviReader::EmptyIndexes() const {
  std::vector<AviStreamIndex> indexes;
  for (std::size_t i = 0; i < StreamCount(); ++i) indexes.push_back(EmptyIndex(i));
  return indexes;
}

// A stream's own OpenDML index wins; otherwise idx1, which only covers the
// first RIFF part; otherwise, or when idx1 does not match the file, a scan.
bool AviReader::BuildIndexes(const AviFileLayout& layout, const StopCheck& stop) {
  const std::size_t count = StreamCount();
  indexes_ = EmptyIndexes();
  indexKinds_.assign(count, AviIndexKind::kScan);
  std::vector<bool> indexed(count, false);
  bool allIndexed = true;
  // Super indexes may name the same standard index many times, in one stream
  // or in many; reading no more than the file holds, for all streams
  // together, keeps time and memory bounded by its length.
  uint64_t budget = file_->Length();
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<AviByteRange>& superIndex = headers_.streams[i].superIndex;
    if (!superIndex) {
      allIndexed = false;
      continue;
    }
    auto index = ReadOpenDmlIndex(*file_, *superIndex, EmptyIndex(i), budget);
    if (index) {
      indexes_[i] = std::move(*index);
      indexKinds_[i] = AviIndexKind::kOpenDml;
      indexed[i] = true;
    } else {
      allIndexed = false;
    }
  }
  if (!allIndexed) {
    std::optional<std::vector<AviStreamIndex>> rest;
    if (layout.movieLists.size() == 1) rest = ReadLegacyIndex(*file_, layout, EmptyIndexes());
    const AviIndexKind kind = rest ? AviIndexKind::kLegacy : AviIndexKind::kScan;
    if (!rest) rest = ScanMovieLists(*file_, layout, EmptyIndexes(), stop);
    if (!rest) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (indexed[i]) continue;
      indexes_[i] = std::move((*rest)[i]);
      indexKinds_[i] = kind;
    }
  }
  for (AviStreamIndex& index : indexes_) index.shrink_to_fit();
  return true;
}

bool AviReader::ReadChunkData(const AviIndexEntry& entry, std::span<uint8_t> destination,
                              std::string& failure) const {
  if (destination.size() > entry.size) {
    failure = AviReadFailure{AviReadFailure::Kind::kFormat, entry.offset, "chunk data",
                             "at least " + std::to_string(destination.size()) + " bytes",
                             std::to_string(entry.size) + " bytes"}
                  .Text();
    return false;
  }
  // A file shortened or rewritten since the index was read gives no frame.
  if (file_->ReadAt(entry.offset, destination) && file_->Unchanged()) return true;
  failure = file_->ReadFailure(entry.offset, destination.size(), "chunk data").Text();
  return false;
}

uint64_t AviReader::TrailingBytes(uint32_t code) const {
  uint64_t bytes = 0;
  for (const AviFileLayout::Chunk& chunk : afterMovie_) {
    if (chunk.id == code) bytes += chunk.data.end - chunk.data.begin;
  }
  return bytes;
}

bool AviReader::ReadTrailing(uint32_t code, uint64_t offset, std::span<uint8_t> destination,
                             std::string& failure) const {
  for (const AviFileLayout::Chunk& chunk : afterMovie_) {
    if (chunk.id != code || destination.empty()) continue;
    const uint64_t size = chunk.data.end - chunk.data.begin;
    if (offset >= size) {
      offset -= size;
      continue;
    }
    const std::size_t bytes =
        static_cast<std::size_t>(std::min<uint64_t>(size - offset, destination.size()));
    if (!file_->ReadAt(chunk.data.begin + offset, destination.first(bytes)) ||
        !file_->Unchanged()) {
      failure =
          file_->ReadFailure(chunk.data.begin + offset, bytes, "chunk '" + FourCcText(code) + "'")
              .Text();
      return false;
    }
    destination = destination.subspan(bytes);
    offset = 0;
  }
  if (destination.empty()) return true;
  failure = "chunks '" + FourCcText(code) + "': " + std::to_string(destination.size()) +
            " bytes past their end";
  return false;
}
