// Broken files: every cut and many random changes of valid files go through
// every reading operation. Each file opens, or fails with a reason, and so
// does every frame decoder and frame; the sanitizer build also catches any
// read out of bounds.

#include <gtest/gtest.h>

#include <random>

#include "platform/avi/avi_file_services.h"
#include "tests/avi/avi_reader_walk.h"
#include "tests/avi/avi_test_support.h"

namespace {

// Two streams, a super index naming a standard index, idx1, a 'rec ' list,
// an 8-bit palette stream.
std::vector<uint8_t> OpenDmlSample() {
  std::vector<SketchStream> streams(2);
  streams[0].header = VideoHeader(2);
  auto format = InfoHeaderBytes(4, 2, 8, 0, 2);
  format.insert(format.end(), 8, 0x55);
  streams[0].format = format;
  streams[1].header = VideoHeader(2);
  streams[1].format = InfoHeaderBytes(4, 2, 24);
  streams[1].superIndex.assign(24 + 16, 0);

  const auto build = [&](uint64_t ixOffset, uint32_t ixSize) {
    streams[1].superIndex = SuperIndexBytes("01db", {{ixOffset, ixSize, 2}});
    RiffBuilder riff;
    riff.BeginList("RIFF", "AVI ");
    AppendHeaderList(riff, streams);
    const uint64_t movi = riff.BeginList("LIST", "movi") + 8;
    std::vector<uint64_t> offsets;
    for (uint8_t i = 0; i < 2; ++i) {
      riff.BeginList("LIST", "rec ");
      offsets.push_back(riff.Chunk("00db", std::vector<uint8_t>(8, i)));
      offsets.push_back(riff.Chunk("01db", std::vector<uint8_t>(24, i)));
      riff.End();
    }
    const uint64_t ix = riff.BeginChunk("ix01");
    AppendStandardIndexHead(riff, "01db", 2, 0);
    for (int i = 0; i < 2; ++i) {
      riff.U32(static_cast<uint32_t>(offsets[2 * i + 1] + 8));
      riff.U32(24);
    }
    riff.End();
    const uint32_t size = static_cast<uint32_t>(riff.Position() - ix);
    riff.End();
    riff.BeginChunk("idx1");
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      riff.FourCc(i % 2 == 0 ? "00db" : "01db");
      riff.U32(0x10);
      riff.U32(static_cast<uint32_t>(offsets[i] - movi));
      riff.U32(i % 2 == 0 ? 8 : 24);
    }
    riff.End();
    riff.End();
    return std::make_pair(riff.Data(), std::make_pair(ix, size));
  };
  const auto first = build(0, 0);
  return build(first.second.first, first.second.second).first;
}

class AviMalformedInput : public AviTempDir {
 protected:
  std::vector<std::vector<uint8_t>> Samples() {
    const std::string ours = PathOf("ours.avi");
    EXPECT_TRUE(WriteAvi(ours, 5, 3, 29970, {PatternFrame24(5, 3, 1), PatternFrame24(5, 3, 2)}));
    return {ReadBytes(ours), OpenDmlSample()};
  }
};

TEST_F(AviMalformedInput, SamplesAreValid) {
  const auto samples = Samples();
  const std::string path = PathOf("sample.avi");
  WriteBytes(path, samples[1]);
  const AviWalk walk = WalkAviFile(path.c_str());
  EXPECT_EQ(walk.frames, 4u);  // two frames of each stream
  // The positions before and after each stream fail with their reason.
  EXPECT_EQ(walk.failuresWithoutReason, 0u);
}

// A cut keeps the headers readable from some length on, and never delivers
// more frames than the whole file.
TEST_F(AviMalformedInput, EveryCutOfAValidFileOpensOrFailsWithAReason) {
  const std::string path = PathOf("cut.avi");
  for (const auto& sample : Samples()) {
    WriteBytes(path, sample);
    const std::size_t whole = WalkAviFile(path.c_str()).frames;
    std::size_t opened = 0;
    for (std::size_t length = 0; length <= sample.size(); ++length) {
      SCOPED_TRACE(length);
      WriteBytes(path, std::vector<uint8_t>(sample.begin(), sample.begin() + length));
      const AviWalk walk = WalkAviFile(path.c_str());
      EXPECT_EQ(walk.failuresWithoutReason, 0u);
      EXPECT_LE(walk.frames, whole);
      if (walk.opened) ++opened;
    }
    EXPECT_GT(opened, 0u);
    EXPECT_LT(opened, sample.size());
  }
}

TEST_F(AviMalformedInput, RandomChangesOfValidFilesOpenOrFailWithAReason) {
  const std::string path = PathOf("changed.avi");
  std::mt19937 random(1234);
  for (const auto& sample : Samples()) {
    for (int round = 0; round < 1500; ++round) {
      std::vector<uint8_t> bytes = sample;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        const std::size_t at = random() % bytes.size();
        if (random() % 2 == 0) {
          bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        } else {
          // A size or offset field turned into something large.
          const uint32_t value = random() % 2 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
          for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k) {
            bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
          }
        }
      }
      WriteBytes(path, bytes);
      EXPECT_EQ(WalkAviFile(path.c_str()).failuresWithoutReason, 0u) << round;
    }
  }
}

}  // namespace
