// A stream's index, compact as it is kept, gives at every position the
// entry a plain list of entries gives, empty chunks turned into what they
// stand for.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/avi/avi_index.h"

namespace {

// What the index must give: every entry in a list, an empty chunk a copy
// of the entry before (a dropped video frame) or an empty entry at 0.
std::vector<AviIndexEntry> Expected(const std::vector<AviIndexEntry>& added, AviEmptyChunks empty) {
  // The list is resolved front to back, so a copied entry is itself already resolved: in {a,
  // dropped, dropped} the second drop copies the first one's result, which is a.
  std::vector<AviIndexEntry> expected;
  for (AviIndexEntry entry : added) {
    if (entry.size == 0) {
      if (empty == AviEmptyChunks::kHoldNothing) {
        entry = {};
      } else if (!expected.empty()) {
        // A drop with nothing before it keeps its own entry, offset and flag included; a second
        // drop behind it then copies that one.
        entry = expected.back();
      }
    }
    expected.push_back(entry);
  }
  return expected;
}

// Builds an index from the entries and compares it with the plain list in two ways, by position
// and by iterator. The size check is an ASSERT because the loop would otherwise index past the
// end.
void ExpectSameEntries(const std::vector<AviIndexEntry>& added, AviEmptyChunks empty) {
  AviStreamIndex index(empty);
  for (const AviIndexEntry& entry : added) index.push_back(entry);
  // Shrinking comes before the checks, so it must not change what the index gives.
  index.shrink_to_fit();
  const std::vector<AviIndexEntry> expected = Expected(added, empty);
  ASSERT_EQ(index.size(), expected.size());
  EXPECT_EQ(index.empty(), expected.empty());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(index[i], expected[i]) << "position " << i;
  }
  const std::vector<AviIndexEntry> walked(index.begin(), index.end());
  EXPECT_EQ(walked, expected);
}

TEST(AviStreamIndex, GivesEveryPositionItsEntry) {
  // 2^62 + 3 needs high and low bits alike, so an offset cut to 32 bits or rounded would show.
  const uint64_t far = (uint64_t{1} << 62) + 3;
  const AviIndexEntry a{100, 8, true};
  const AviIndexEntry b{far, 0xFFFFFFFF, false};
  // The offset is not 0, so a leading drop that is kept differs from one turned into an empty
  // entry.
  const AviIndexEntry dropped{500, 0, true};
  const struct {
    const char* name;
    std::vector<AviIndexEntry> added;
  } cases[] = {
      {"none", {}},
      {"one", {a}},
      {"distinct, offsets past 4 GiB, sizes of 32 bits", {a, b, a, b}},
      {"a run at the start", {a, a, a, b}},
      {"a run at the end", {b, a, a, a}},
      {"runs one after another", {a, a, b, b, b, a, a}},
      {"dropped first", {dropped, dropped, a, dropped}},
      {"dropped after each", {a, dropped, b, dropped, dropped, a, dropped}},
      {"equal but for the key flag", {a, {100, 8, false}, a}},
  };
  for (const auto& c : cases) {
    for (const AviEmptyChunks empty : {AviEmptyChunks::kRepeatFrame, AviEmptyChunks::kHoldNothing}) {
      SCOPED_TRACE(std::string(c.name) +
                   (empty == AviEmptyChunks::kRepeatFrame ? ", video" : ", other"));
      ExpectSameEntries(c.added, empty);
    }
  }
}

TEST(AviStreamIndex, GivesEveryPositionItsEntryInRandomStreams) {
  // The fixed seed gives the same streams on each run, so a failing round can be repeated.
  std::mt19937_64 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<AviIndexEntry> added;
    const std::size_t count = random() % 400;
    for (std::size_t i = 0; i < count; ++i) {
      // About a quarter of the entries are empty chunks and a quarter repeat the one before, which
      // builds runs; the rest are fresh.
      const uint64_t kind = random() % 4;
      if (kind == 0) {
        added.push_back({random() % 1000, 0, random() % 2 == 0});
      } else if (kind == 1 && !added.empty()) {
        added.push_back(added.back());
      } else {
        // Few distinct values are used, offsets of 0 to 3 times 2^40 and sizes of 0 to 2, so equal
        // neighbours and further empty chunks also turn up by chance.
        added.push_back({random() % 4 * (uint64_t{1} << 40), static_cast<uint32_t>(random() % 3),
                         random() % 2 == 0});
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameEntries(added, AviEmptyChunks::kRepeatFrame);
    ExpectSameEntries(added, AviEmptyChunks::kHoldNothing);
  }
}

}  // namespace
