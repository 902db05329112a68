/*
 * Surveys an FRM capture in two ways: ReadFrmInfo tallies sizes, types and frame numbers over the
 * whole file, and ReadFrmRecords lists the records with a digest of each picture. Both open the
 * file through Open, walk it with a DescriptorRecordSource and give either the result or a reason
 * as text. A failed read looks like the end of the data to the walk, so both ask the source for
 * its error after the loop and then drop what they gathered.
 */
#include "convert/frm_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <memory>
#include <span>

#include <nettle/md5.h>

#include "convert/descriptor_record_source.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "platform/file/posix_io.h"

namespace {

// Compares each number with the one before it in file order. After 5, a 9 makes a gap starting at
// 6 with 3 missing; a repeated number has step 0 and counts as backward. The 64-bit step keeps
// distant numbers from overflowing.
void NoteFrameNumber(FrmInfo& info, std::optional<int32_t>& previous, int32_t number) {
  if (!info.firstFrame || number < *info.firstFrame) info.firstFrame = number;
  if (!info.lastFrame || number > *info.lastFrame) info.lastFrame = number;
  if (previous) {
    const int64_t step = int64_t{number} - *previous;
    if (step > 1) info.gaps.push_back({*previous + 1, step - 1});
    if (step < 1) ++info.backwardSteps;
  }
  previous = number;
}

// A capture open for reading, closed with the object.
struct OpenCapture {
  explicit OpenCapture(int descriptor) : fd(descriptor) {}
  // A copy would close the same descriptor twice.
  OpenCapture(const OpenCapture&) = delete;
  OpenCapture& operator=(const OpenCapture&) = delete;
  ~OpenCapture() { ::close(fd); }
  int fd;
  uint64_t bytes = 0;
};

// Opens the regular file `path`; the system's reason when it cannot.
std::variant<std::unique_ptr<OpenCapture>, std::string> Open(const std::string& path) {
  const int fd = OpenWithoutWaiting(path.c_str(), O_RDONLY);
  if (fd < 0) return std::string(std::strerror(errno));
  // Takes the descriptor over before the checks, so each early return closes it. The message is
  // built before that close can change errno.
  auto capture = std::make_unique<OpenCapture>(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::string(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return std::string(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) return std::string("not a regular file");
  capture->bytes = static_cast<uint64_t>(status.st_size);
  return capture;
}

std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : bytes) {
    // High half first: 175 gives "af".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// The picture's bytes in a record of `header`: what its size and type
// need, all of dataSize for a type without decoding.
uint64_t PictureBytesOf(const FrmFrameHeader& header) {
  if (!HasFrmDecoding(header.pictureType)) return header.dataSize;
  if (header.width <= 0 || header.height <= 0) return 0;
  const uint64_t bytes = uint64_t{FrmSourceRowBytes(header.pictureType, header.width)} *
                         static_cast<uint64_t>(header.height);
  // A header whose size asks for more than its data gets the data's length instead.
  return std::min<uint64_t>(bytes, header.dataSize);
}

}  // namespace

std::variant<FrmInfo, std::string> ReadFrmInfo(const std::string& path) {
  auto opened = Open(path);
  if (auto* reason = std::get_if<std::string>(&opened)) return std::move(*reason);
  const OpenCapture& capture = *std::get<std::unique_ptr<OpenCapture>>(opened);

  FrmInfo info;
  info.fileBytes = capture.bytes;
  std::optional<int32_t> previous;
  DescriptorRecordSource source(capture.fd, info.fileBytes);
  FrmRecordWalk walk(source);
  while (const std::optional<FrmWalkedRecord> record = walk.Next()) {
    if (record->kind == FrmWalkedRecord::Kind::kHeaderPiece) {
      // A piece of a header has no fields to tally, so it is noted by its length alone.
      info.bytesAfterLastRecord = record->headerBytes;
      break;
    }
    const FrmFrameHeader& header = record->header;
    ++info.sizes[{header.width, header.height}];
    ++info.types[header.pictureType];
    ++info.bitDepths[header.bitDepth];
    // Records without data or cut short count here too, since their headers are complete.
    NoteFrameNumber(info, previous, header.frameNumber);
    if (record->kind == FrmWalkedRecord::Kind::kWithoutData) {
      ++info.recordsWithoutData;
    } else if (record->kind == FrmWalkedRecord::Kind::kCutShort) {
      ++info.cutShortRecords;
    } else {
      ++info.wholeRecords;
    }
  }
  if (source.Error() != 0) return std::string(std::strerror(source.Error()));
  return info;
}

std::variant<std::vector<FrmRecordInfo>, std::string> ReadFrmRecords(const std::string& path) {
  auto opened = Open(path);
  if (auto* reason = std::get_if<std::string>(&opened)) return std::move(*reason);
  const OpenCapture& capture = *std::get<std::unique_ptr<OpenCapture>>(opened);

  std::vector<FrmRecordInfo> records;
  DescriptorRecordSource source(capture.fd, capture.bytes);
  FrmRecordWalk walk(source);
  std::vector<uint8_t> piece(1 << 20);
  // NextHeader leaves the data unread, so the loop body must consume all of it, by Read and Skip,
  // for the next header to be found.
  while (const std::optional<FrmWalkedRecord> record = walk.NextHeader()) {
    if (record->kind == FrmWalkedRecord::Kind::kHeaderPiece) break;
    FrmRecordInfo entry;
    entry.position = record->record;
    entry.header = record->header;
    entry.pictureOffset = record->offset + kFrmHeaderSize;
    const uint64_t wanted = PictureBytesOf(record->header);
    md5_ctx md5;
    md5_init(&md5);
    while (entry.pictureBytes < wanted) {
      const std::size_t asked =
          static_cast<std::size_t>(std::min<uint64_t>(piece.size(), wanted - entry.pictureBytes));
      const std::size_t got = source.Read(std::span(piece).first(asked));
      // At the end of the file or on an error the digest covers just the bytes read so far.
      if (got == 0) break;
      md5_update(&md5, got, piece.data());
      entry.pictureBytes += got;
    }
    const uint64_t rest = record->header.dataSize - entry.pictureBytes;
    // Skip tells how many bytes the file really holds: of 1000 announced, 960 read and 30 more
    // present give 990, so the record is not whole.
    const uint64_t held = entry.pictureBytes + (rest > 0 ? source.Skip(rest) : 0);
    entry.whole = record->header.dataSize > 0 && held == record->header.dataSize;
    // Without data the digest text stays empty, which sets such a record apart from one whose
    // digest covers zero bytes.
    if (record->header.dataSize > 0) {
      std::array<uint8_t, MD5_DIGEST_SIZE> digest{};
      md5_digest(&md5, digest.size(), digest.data());
      entry.md5 = Hex(digest);
    }
    records.push_back(std::move(entry));
  }
  if (source.Error() != 0) return std::string(std::strerror(source.Error()));
  return records;
}
