#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/bayer_picture.h"
#include "frame/bitmap24.h"
#include "frame/picture_type.h"
#include "viewer/record_index.h"

// How a record's picture is decoded for the view: as its own type or
// another, as grey or as a mosaic, with the dialog's flip (on: frame row 0
// is the top line; for an AVI, on shows its picture upright).
struct DecodeChoice {
  std::optional<PictureType> type;
  std::optional<Demosaicing> bayer;  // for the mosaic types only
  bool flipVertical = true;

  friend bool operator==(const DecodeChoice& a, const DecodeChoice& b) {
    const auto bayerOf = [](const DecodeChoice& c) {
      return c.bayer ? std::optional(std::pair(c.bayer->pattern, c.bayer->method)) : std::nullopt;
    };
    return a.type == b.type && a.flipVertical == b.flipVertical && bayerOf(a) == bayerOf(b);
  }
};

// One record read and decoded: the picture bytes as the file holds them
// (FRM) and the 24-bit bottom-up bitmap the converter makes of them.
struct LoadedFrame {
  std::size_t record = 0;
  std::optional<IndexedRecord> frm;  // none for an AVI frame
  int32_t type = -1;                 // the type decoded as; -1 for an AVI
  bool demosaiced = false;
  bool flipVertical = true;
  std::vector<uint8_t> raw;  // the picture bytes the decoding needs, as far as held
  int32_t width = 0;
  int32_t height = 0;
  std::size_t stride = 0;
  std::vector<uint8_t> bgr;
  std::string failure;  // why there is no picture; empty with one

  ConstBitmap24View Bitmap() const { return {bgr.data(), width, height, stride}; }
  // The file row shown at display row y (0 the top line).
  int32_t FileRow(int32_t y) const { return flipVertical ? y : height - 1 - y; }
};

enum class CaptureKind { kFrm, kAvi };

// An FRM or AVI file opened for viewing. An FRM's records are walked on a
// thread of the capture's own, so the first ones can be shown while the
// index grows; an AVI's frames are known at the open. Load is called by one
// thread at a time; everything else from any thread.
class Capture {
 public:
  // Told from the name's ending, as the converter tells it; none with the
  // reason in `failure`.
  static std::unique_ptr<Capture> Open(const std::string& path, std::string* failure);
  virtual ~Capture() = default;

  virtual CaptureKind Kind() const = 0;
  virtual std::size_t Count() const = 0;
  virtual bool WalkDone() const = 0;
  // Why the walk ended early; empty when it reached the end of the file.
  virtual std::string WalkFailure() const = 0;
  virtual std::optional<IndexedRecord> Record(std::size_t record) const = 0;
  virtual RecordMarks Marks(std::size_t record) const = 0;
  // Records with marks, in order, at most `limit`.
  virtual std::vector<std::size_t> MarkedRecords(std::size_t limit) const = 0;
  // The header's frame number, or the AVI stream position.
  virtual int64_t FrameNumber(std::size_t record) const = 0;
  virtual std::optional<std::size_t> FindFrameNumber(int64_t frameNumber) const = 0;
  // Frames per second of the file itself; none for an FRM.
  virtual std::optional<double> Rate() const = 0;
  // The AVI stream's handler code as text; empty for an FRM.
  virtual std::string Codec() const = 0;
  virtual LoadedFrame Load(std::size_t record, const DecodeChoice& choice) = 0;
  const std::string& Path() const { return path_; }

 protected:
  explicit Capture(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

class CFile;

// Reads and decodes the record `indexed` of an open FRM file; a picture or
// bitmap of more than `limit` bytes is refused as a failure.
LoadedFrame LoadFrmRecord(CFile& file, std::size_t record, const IndexedRecord& indexed,
                          const DecodeChoice& choice, uint64_t limit);

// Bytes of picture data the decoding of `type` at this size reads; 0 for a
// type without decoding or a size of 0 or less.
uint64_t PictureBytesNeeded(int32_t type, int32_t width, int32_t height);
