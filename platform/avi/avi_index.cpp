/*
 * Packs a stream's entries and finds them again by position. push_back stores an entry only when
 * it differs from the last one and otherwise lengthens a run, so there can be more positions than
 * stored entries. operator[] takes the repeats off a position to get back to its entry.
 */
#include "platform/avi/avi_index.h"

#include <algorithm>

#include "platform/avi/riff_fourcc.h"

namespace {

constexpr uint32_t kKeyBit = 0x80000000;

}  // namespace

AviStreamIndex::PackedEntry AviStreamIndex::Pack(const AviIndexEntry& entry) {
  return {static_cast<uint32_t>(entry.offset),
          static_cast<uint32_t>(entry.offset >> 32) | (entry.keyFrame ? kKeyBit : 0), entry.size};
}

AviIndexEntry AviStreamIndex::Unpack(const PackedEntry& entry) {
  const uint64_t high = entry.offsetHighAndKey & ~kKeyBit;
  return {high << 32 | entry.offsetLow, entry.size, (entry.offsetHighAndKey & kKeyBit) != 0};
}

void AviStreamIndex::push_back(AviIndexEntry entry) {
  // Done before the comparison below, so that empty chunks join the run of the entry they copy.
  if (entry.size == 0) {
    if (empty_ == AviEmptyChunks::kHoldNothing) {
      entry = {};
    } else if (!entries_.empty()) {
      entry = Unpack(entries_.back());
    }
  }
  // The last entry shows at the last position.
  if (!entries_.empty() && Unpack(entries_.back()) == entry) {
    const uint64_t last = entries_.size() - 1;
    // Pushing A, A, A, B stores A and B and the one run {0, 3}.
    if (!runs_.empty() && runs_.back().entry == last) {
      ++runs_.back().end;
    } else {
      runs_.push_back({last, positions_ + 1});
    }
  } else {
    entries_.push_back(Pack(entry));
  }
  ++positions_;
}

void AviStreamIndex::shrink_to_fit() {
  entries_.shrink_to_fit();
  runs_.shrink_to_fit();
}

AviIndexEntry AviStreamIndex::operator[](std::size_t position) const {
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), uint64_t{position},
                                    [](uint64_t p, const Run& r) { return p < r.end; });
  // Positions before this one that repeat an entry.
  uint64_t repeats = 0;
  // The last run that ended gives the repeats of all runs so far. After {0, 3} that is 3 - 0 - 1 =
  // 2, so position 3 reads entries_[1], which is B.
  if (run != runs_.begin()) repeats = std::prev(run)->end - std::prev(run)->entry - 1;
  if (run != runs_.end() && position >= run->entry + repeats) return Unpack(entries_[run->entry]);
  return Unpack(entries_[position - repeats]);
}

bool AviPositionRepeats(const AviStreamIndex& index, std::size_t position) {
  const AviIndexEntry chunk = index[position];
  if (chunk.size == 0) return true;
  if (position == 0) return false;
  const AviIndexEntry before = index[position - 1];
  // The key flag is left out: offset and size alone tell the same chunk.
  return before.offset == chunk.offset && before.size == chunk.size;
}

std::optional<std::size_t> StreamOfChunk(uint32_t chunkId) {
  // The id's first character is its lowest byte, so '01wb' gives '0' and '1', stream 1.
  const char tens = static_cast<char>(chunkId & 0xFF);
  const char units = static_cast<char>((chunkId >> 8) & 0xFF);
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
  // Palette changes carry no frame.
  if ((chunkId >> 16) == (MakeFourCc(0, 0, 'p', 'c') >> 16)) return std::nullopt;
  return static_cast<std::size_t>((tens - '0') * 10 + (units - '0'));
}
