#include "platform/avi/avi_reader.h"

#include "platform/avi/riff_fourcc.h"

AviParsed<std::unique_ptr<AviReader>> AviReader::Open(const char* path) {
  auto file = InputFile::Open(path);
  if (!file) return file.Failure();
  const auto layout = ReadFileLayout(**file);
  if (!layout) return layout.Failure();
  auto headers = ParseHeaderList(layout->headerList, layout->headerListOffset);
  if (!headers) return headers.Failure();
  std::unique_ptr<AviReader> reader(new AviReader(std::move(*file), std::move(*headers)));
  reader->BuildIndexes(*layout);
  return reader;
}

// A stream's own OpenDML index wins; otherwise idx1, which only covers the
// first RIFF part; otherwise, or when idx1 does not match the file, a scan.
void AviReader::BuildIndexes(const AviFileLayout& layout) {
  const std::size_t count = StreamCount();
  indexes_.resize(count);
  indexKinds_.assign(count, AviIndexKind::kScan);
  std::vector<bool> indexed(count, false);
  bool allIndexed = true;
  // Super indexes may name the same standard index many times, in one stream
  // or in many; reading no more than the file holds, for all streams
  // together, keeps time and memory bounded by its length.
  uint64_t budget = file_->Length();
  for (std::size_t i = 0; i < count; ++i) {
    if (headers_.streams[i].superIndex.empty()) {
      allIndexed = false;
      continue;
    }
    auto index = ReadOpenDmlIndex(*file_, headers_.streams[i].superIndex, budget);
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
    if (layout.movieLists.size() == 1) rest = ReadLegacyIndex(*file_, layout, count);
    const AviIndexKind kind = rest ? AviIndexKind::kLegacy : AviIndexKind::kScan;
    if (!rest) rest = ScanMovieLists(*file_, layout, count);
    for (std::size_t i = 0; i < count; ++i) {
      if (indexed[i]) continue;
      indexes_[i] = std::move((*rest)[i]);
      indexKinds_[i] = kind;
    }
  }
  // Only a video frame stands for a time; other empty chunks hold nothing.
  for (std::size_t i = 0; i < count; ++i) {
    if (headers_.streams[i].header.fccType == streamtypeVIDEO) RepeatDroppedFrames(indexes_[i]);
  }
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
