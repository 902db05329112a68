// Writes small hostile files into the folder given, to seed the fuzz
// corpora: AVI files whose fields claim what the file does not hold (stream
// starts near 2^31 and 2^32, a length no index holds, header chunks and a
// movi list of 2 GiB, an OpenDML index of 32 Mi entries) and an FRM capture
// whose last header claims a picture far larger than its data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame/byte_order.h"
#include "tests/support/frm_records.h"
#include "tests/support/riff_builder.h"

namespace {

using torvex_test::RiffBuilder;

constexpr int32_t kWidth = 8;
constexpr int32_t kHeight = 4;
constexpr std::size_t kImageSize = 3 * kWidth * kHeight;
constexpr uint32_t kFrames = 20;
constexpr uint32_t kClaim = 0x7FFFFFF0;  // just under 2 GiB
constexpr uint32_t kClaimedEntries = 32 << 20;
constexpr std::size_t kSuperIndexSize = 24 + 16;  // header and one entry

enum class Hostility {
  kNone,
  kJunkInHeaderList,
  kFormatClaim,
  kMoviClaimWithoutIndex,
  kIndexClaim
};

std::vector<uint8_t> FrameBytes(uint32_t frame) {
  return std::vector<uint8_t>(kImageSize, static_cast<uint8_t>(frame * 12));
}

// The header list of one 24-bit video stream, with what `hostility` adds to
// it; the super index, when wanted, is left for the caller to fill.
void AppendHostileHeaderList(RiffBuilder& riff, const AviStreamHeader& header,
                             Hostility hostility) {
  const std::vector<uint8_t> format = torvex_test::InfoHeaderBytes(kWidth, kHeight, 24);
  if (hostility == Hostility::kNone || hostility == Hostility::kMoviClaimWithoutIndex) {
    torvex_test::SketchStream stream{header, format, "hostile", {}};
    torvex_test::AppendHeaderList(riff, {stream});
    return;
  }
  riff.BeginList("LIST", "hdrl");
  AviMainHeader main;
  main.microSecPerFrame = 40000;
  main.streams = 1;
  riff.Chunk("avih", SerializeMainHeader(main));
  if (hostility == Hostility::kJunkInHeaderList) riff.ChunkHeader("JUNK", kClaim);
  riff.BeginList("LIST", "strl");
  riff.Chunk("strh", SerializeStreamHeader(header));
  if (hostility == Hostility::kFormatClaim) {
    riff.ChunkHeader("strf", kClaim);
    riff.Bytes(format);
  } else {
    riff.Chunk("strf", format);
  }
  if (hostility == Hostility::kIndexClaim)
    riff.Chunk("indx", std::vector<uint8_t>(kSuperIndexSize));
  riff.End();
  riff.End();
}

// An AVI file of kFrames frames of a 24-bit stream under `header`.
std::vector<uint8_t> HostileAvi(const AviStreamHeader& header, Hostility hostility) {
  RiffBuilder riff;
  riff.BeginList("RIFF", "AVI ");
  AppendHostileHeaderList(riff, header, hostility);
  const uint64_t superIndex = riff.Position() - 8 - kSuperIndexSize;
  const uint64_t moviList = riff.BeginList("LIST", "movi");
  std::vector<uint64_t> chunks;
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    chunks.push_back(riff.Chunk("00db", FrameBytes(frame)));
  }
  uint64_t standardIndex = 0;
  if (hostility == Hostility::kIndexClaim) {
    standardIndex = riff.ChunkHeader("ix00", 24 + 8 * kClaimedEntries);
    torvex_test::AppendStandardIndexHead(riff, "00db", kClaimedEntries, moviList + 8);
    for (const uint64_t chunk : chunks) {
      riff.U32(static_cast<uint32_t>(chunk + 8 - (moviList + 8)));
      riff.U32(static_cast<uint32_t>(kImageSize));
    }
  }
  riff.End();
  if (hostility != Hostility::kIndexClaim) {
    riff.BeginChunk("idx1");
    for (const uint64_t chunk : chunks) {
      riff.FourCc("00db");
      riff.U32(0x10);  // AVIIF_KEYFRAME
      riff.U32(static_cast<uint32_t>(chunk - (moviList + 8)));
      riff.U32(static_cast<uint32_t>(kImageSize));
    }
    riff.End();
  }
  riff.End();

  std::vector<uint8_t> bytes = riff.Data();
  if (hostility == Hostility::kMoviClaimWithoutIndex) {
    // The index becomes JUNK, and the movi list claims 2 GiB.
    const uint64_t index = moviList + 8 + 4 + kFrames * (8 + kImageSize);
    bytes[index] = 'J';
    bytes[index + 1] = 'U';
    bytes[index + 2] = 'N';
    bytes[index + 3] = 'K';
    StoreLe32(&bytes[moviList + 4], kClaim);
    StoreLe32(&bytes[4], kClaim + 8);
  }
  if (hostility == Hostility::kIndexClaim) {
    const std::vector<uint8_t> super = torvex_test::SuperIndexBytes(
        "00db", {{standardIndex, 8 + 24 + 8 * kClaimedEntries, kClaimedEntries}});
    std::copy(super.begin(), super.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(superIndex + 8));
  }
  return bytes;
}

// 20 records of 64x48, then a header claiming 16384x10922 with 64 bytes.
std::vector<uint8_t> LastHeaderClaimingAHugePicture() {
  std::vector<torvex_test::FrmRecord> records;
  for (uint8_t frame = 0; frame < kFrames; ++frame) {
    records.push_back(torvex_test::Raw8Record(64, 48, std::vector<uint8_t>(64 * 48, frame)));
  }
  torvex_test::FrmRecord last = torvex_test::Raw8Record(16384, 10922, std::vector<uint8_t>(64));
  last.header.frameNumber = static_cast<int32_t>(kFrames);
  records.push_back(last);
  return torvex_test::FrmBytes(records);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const AviStreamHeader plain = torvex_test::VideoHeader(kFrames);
  struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Seed> seeds;
  for (const uint32_t start : {0x7FFFFFFEu, 0x80000000u, 0xFFFFFFFFu}) {
    AviStreamHeader header = plain;
    header.start = start;
    char name[32];
    std::snprintf(name, sizeof name, "start-%08X.avi", start);
    seeds.push_back({name, HostileAvi(header, Hostility::kNone)});
  }
  AviStreamHeader endless = plain;
  endless.length = 0xFFFFFFFF;
  seeds.push_back({"length-FFFFFFFF.avi", HostileAvi(endless, Hostility::kNone)});
  seeds.push_back({"junk-2GiB-in-hdrl.avi", HostileAvi(plain, Hostility::kJunkInHeaderList)});
  seeds.push_back({"strf-2GiB.avi", HostileAvi(plain, Hostility::kFormatClaim)});
  seeds.push_back({"movi-2GiB-no-index.avi", HostileAvi(plain, Hostility::kMoviClaimWithoutIndex)});
  seeds.push_back({"ix00-32Mi-entries.avi", HostileAvi(plain, Hostility::kIndexClaim)});
  seeds.push_back({"last-header-16384x10922.frm", LastHeaderClaimingAHugePicture()});
  for (const Seed& seed : seeds) {
    if (!Write(folder + seed.name, seed.bytes)) {
      std::perror((folder + seed.name).c_str());
      return 1;
    }
  }
  return 0;
}
