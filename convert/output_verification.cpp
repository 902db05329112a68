/*
 * Checks a finished conversion by running a second one into a temporary folder and comparing the
 * results. Lossless AVI outputs are converted back to FRM and compared byte by byte with the
 * source; other AVI outputs are compared frame by frame with a second AVI, and an FRM output byte
 * by byte with a second FRM. FirstDifference and FirstOtherFrame find the place, and RecordAt
 * turns a byte offset into a record. A mismatch goes into `difference`, while a comparison that
 * could not be made goes into `failure`, which callers test first because both helpers return no
 * position then.
 */
#include "convert/output_verification.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "frame/frm_frame_header.h"
#include "platform/avi/avi_file_services.h"

namespace {

// Files are compared in pieces of 1 MiB, so memory use does not grow with their size.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// A folder of its own in the temporary folder, gone with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : P_tmpdir) +
                          "/torvex-verify-XXXXXX";
    // mkdtemp writes the chosen name over the X's in `pattern`. The path is kept only on success,
    // so an empty path_ means there is no folder, both for Made and for the destructor.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code form reports failure without throwing, which a destructor must not do.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool Made() const { return !path_.empty(); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A run that shows nothing and refuses nothing.
class QuietObserver final : public RunObserver {};

std::string RunFailureOf(const RunResult& result) {
  if (result.failures.empty()) return "the second conversion was refused";
  // The last failure noted is the one reported.
  const RunFailure& failure = result.failures.back();
  return failure.file + ": " + failure.cause;
}

// Reads `file` from `offset` into `into` as far as it goes; the bytes read.
std::size_t ReadAt(std::FILE* file, uint64_t offset, std::span<uint8_t> into) {
  // Seeks on every call, so the position left by an earlier read does not matter. A failed seek
  // counts as 0 bytes read.
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(into.data(), 1, into.size(), file);
}

// The record (0-based) of the FRM file `path` in which byte `offset` lies,
// and its frame number.
std::string RecordAt(const std::string& path, uint64_t offset) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "byte " + std::to_string(offset);
  uint64_t start = 0;
  // Walks from header to header, as a record's length is known only from its own header. Each step
  // moves on by at least the header's size, so the walk ends at the latest where no full header
  // can be read. An offset at the very end of the file therefore names the record after the last,
  // without a frame number.
  for (uint64_t record = 0;; ++record) {
    FrmHeaderBytes bytes{};
    const std::size_t got = ReadAt(file, start, bytes);
    const FrmFrameHeader header = ParseFrmHeader(bytes);
    const uint64_t end = start + kFrmHeaderSize + header.dataSize;
    if (got < kFrmHeaderSize || offset < end) {
      std::fclose(file);
      return "record " + std::to_string(record) +
             (got == kFrmHeaderSize ? " (frame number " + std::to_string(header.frameNumber) + ")"
                                    : "");
    }
    start = end;
  }
}

// Compares `path` with `expected` from `offset` on, for `length` bytes;
// the offset of the first byte that differs, `length` past the end of
// either.
std::optional<uint64_t> FirstDifference(const std::string& path, std::FILE* expected,
                                        uint64_t offset, uint64_t& length, std::string& failure) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    failure = path + ": cannot be read back";
    return std::nullopt;
  }
  std::vector<uint8_t> mine(kPieceBytes);
  std::vector<uint8_t> theirs(kPieceBytes);
  uint64_t done = 0;
  std::optional<uint64_t> difference;
  for (;;) {
    const std::size_t a = ReadAt(file, done, mine);
    const std::size_t b = ReadAt(expected, offset + done, theirs);
    // Only the bytes both sides have are compared; what a longer side means is decided below.
    const std::size_t common = std::min(a, b);
    const auto at = std::mismatch(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(common),
                                  theirs.begin());
    if (at.first != mine.begin() + static_cast<std::ptrdiff_t>(common)) {
      // Counted from the start of `path`; the caller adds `offset` to place it in `expected`.
      difference = done + static_cast<uint64_t>(at.first - mine.begin());
      break;
    }
    done += common;
    if (a < mine.size() || b < theirs.size()) {
      // Bytes past what is expected differ; an output that ends first is
      // compared as far as it goes.
      if (a > common) difference = done;
      break;
    }
  }
  std::fclose(file);
  // Tells the caller where the next output's bytes begin, or whether `expected` went on. After a
  // mismatch it counts only the full pieces before it.
  length = done;
  return difference;
}

// Every frame of the first video stream of `path` and of `other`, read
// through the AVI services; the first position whose frames differ.
std::optional<int64_t> FirstOtherFrame(const std::string& path, const std::string& other,
                                       std::string& failure) {
  struct Opened {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    // Releases in the reverse order of opening. The null tests let it clean up after an Open that
    // stopped halfway.
    ~Opened() {
      if (frames != nullptr) AVIStreamGetFrameClose(frames);
      if (stream != nullptr) AVIStreamRelease(stream);
      if (file != nullptr) AVIFileRelease(file);
    }
    bool Open(const std::string& name, std::string& why) {
      AviFailure failure;
      if (AVIFileOpenA(&file, name.c_str(), OF_READ, nullptr, &failure) != AVIERR_OK ||
          AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK ||
          (frames = AVIStreamGetFrameOpen(stream, nullptr)) == nullptr) {
        why = name + ": cannot be read back" +
              (failure.reason.empty() ? std::string() : ": " + failure.reason);
        return false;
      }
      return true;
    }
  };
  Opened written;
  Opened expected;
  if (!written.Open(path, failure) || !expected.Open(other, failure)) return std::nullopt;
  const int64_t length = AVIStreamLength(written.stream);
  if (length != AVIStreamLength(expected.stream)) return std::max<int64_t>(length, 0);
  std::vector<uint8_t> frame;
  for (int64_t position = 0; position < length; ++position) {
    const auto* mine = static_cast<const uint8_t*>(AVIStreamGetFrame(written.frames, position));
    if (mine == nullptr) return position;
    BITMAPINFOHEADER header;
    // A frame is a BITMAPINFOHEADER followed by its pixels. The header is copied out because the
    // byte pointer need not be aligned for it; biSizeImage then gives the length to compare.
    std::copy_n(mine, sizeof header, reinterpret_cast<uint8_t*>(&header));
    frame.assign(mine, mine + sizeof header + header.biSizeImage);
    const auto* theirs = static_cast<const uint8_t*>(AVIStreamGetFrame(expected.frames, position));
    // The header is compared too, so frames of another size or bit depth count as different.
    if (theirs == nullptr || !std::equal(frame.begin(), frame.end(), theirs)) return position;
  }
  return std::nullopt;
}

}  // namespace

Verification VerifyFrmToAvi(const FrmToAviJob& job, const RunResult& written) {
  Verification verification;
  // Lives until the function returns, so the second conversion's files are there throughout the
  // comparison.
  ScratchFolder scratch;
  if (!scratch.Made()) {
    verification.failure = "no temporary folder for the comparison";
    return verification;
  }
  QuietObserver quiet;
  if (job.lossless) {
    std::FILE* source = std::fopen(job.source.c_str(), "rb");
    if (source == nullptr) {
      verification.failure = job.source + ": cannot be read again";
      return verification;
    }
    // Where the current output's records begin in the source. Outputs of 300 and 200 bytes, once
    // restored, are compared from 0 and from 300, so they must come in the order they were
    // written.
    uint64_t offset = 0;
    for (const RunResult::Output& output : written.outputs) {
      AviToFrmJob back;
      back.source = output.path;
      back.destination = scratch.Path("restored.frm");
      back.pictureType = PictureType::kUyvy8;
      back.restoreFields = true;
      back.nativeSamples = true;
      const RunResult restored = ConvertAviToFrm(back, quiet);
      if (!restored.Finished() || !restored.restored) {
        // Counted as a difference, not as a failure to compare: an output that does not give its
        // records back is itself the finding.
        verification.difference = {
            output.path,
            "its FRM fields (" +
                (restored.Finished() ? std::string("none found") : RunFailureOf(restored)) + ")"};
        break;
      }
      uint64_t length = 0;
      const std::optional<uint64_t> at =
          FirstDifference(back.destination, source, offset, length, verification.failure);
      if (!verification.failure.empty()) break;
      if (at) {
        // Looked up in the source, so the record number runs across all outputs instead of
        // starting again in each.
        verification.difference = {output.path, RecordAt(job.source, offset + *at)};
        break;
      }
      offset += length;
    }
    std::fclose(source);
    return verification;
  }
  // Everything but the destination stays as in the first run; any other change could make the
  // frames differ for reasons unrelated to the output.
  FrmToAviJob again = job;
  again.destination = scratch.Path("again.avi");
  again.existing = ExistingDestination::kReplace;
  const RunResult second = ConvertFrmToAvi(again, quiet);
  // Outputs are compared in pairs by position, which needs equal counts.
  if (!second.Finished() || second.outputs.size() != written.outputs.size()) {
    verification.failure = RunFailureOf(second);
    return verification;
  }
  for (std::size_t k = 0; k < written.outputs.size(); ++k) {
    const std::string& path = written.outputs[k].path;
    const std::optional<int64_t> at =
        FirstOtherFrame(path, second.outputs[k].path, verification.failure);
    if (!verification.failure.empty()) break;
    if (at) {
      verification.difference = {path, "frame " + std::to_string(*at)};
      break;
    }
  }
  return verification;
}

Verification VerifyAviToFrm(const AviToFrmJob& job, const RunResult& written) {
  Verification verification;
  ScratchFolder scratch;
  if (!scratch.Made()) {
    verification.failure = "no temporary folder for the comparison";
    return verification;
  }
  QuietObserver quiet;
  AviToFrmJob again = job;
  again.destination = scratch.Path("again.frm");
  again.existing = ExistingDestination::kReplace;
  const RunResult second = ConvertAviToFrm(again, quiet);
  // The test for no outputs guards front() below, which must not be called on an empty list.
  if (!second.Finished() || written.outputs.empty()) {
    verification.failure = RunFailureOf(second);
    return verification;
  }
  const std::string& path = written.outputs.front().path;
  std::FILE* expected = std::fopen(again.destination.c_str(), "rb");
  if (expected == nullptr) {
    verification.failure = "the second conversion cannot be read";
    return verification;
  }
  uint64_t length = 0;
  std::optional<uint64_t> at = FirstDifference(path, expected, 0, length, verification.failure);
  std::fseek(expected, 0, SEEK_END);
  // FirstDifference passes over an output that ends early, so the lengths are compared here. An
  // output of 300 bytes against 400 expected differs at 300.
  if (!at && verification.failure.empty() && static_cast<long>(length) != std::ftell(expected)) {
    at = length;
  }
  std::fclose(expected);
  // Looked up in the written file, so the record and frame number are those the user will find
  // there.
  if (at) verification.difference = {path, RecordAt(path, *at)};
  return verification;
}
