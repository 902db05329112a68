#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "convert/frm_picture_reader.h"
#include "convert/frm_source_file.h"
#include "convert/lossless_form.h"
#include "convert/picture_bands.h"
#include "convert/worker_pool.h"
#include "frame/bayer_picture.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_selection.h"
#include "frame/frm_record_walk.h"
#include "frame/picture_type.h"
#include "platform/file/file.h"

// When the read-ahead decodes the pictures: on the pool as soon as they are
// read, into bitmaps of its own; or once the run takes them, into memory the
// run gives (DecodeTakenInto), so that they go straight to where they are
// written.
enum class FrmDecodeTime { kAhead, kAtTake };

// A step of a band of a bitmap decoded at take, on the band's thread: for
// bytes [first, end) of the bitmap, before or after the band writes them.
// It gives 0, or an errno that fails the band.
using BitmapBandStep = std::function<int(std::size_t first, std::size_t end)>;

// What the next record of an FRM file gives the FRM-to-AVI run.
enum class FrmRecordKind {
  kPicture,  // a header and picture bytes: one frame
  kNoData,   // a header whose dataSize is 0: no frame, the next record follows
  kEnd,      // no whole header, or no picture byte left: the data ends
};

// The type, the frame number and the bytes of the last picture taken.
struct FrmPictureTaken {
  int32_t pictureType = 0;
  int32_t frameNumber = 0;
  PictureRead read;
  std::optional<LosslessForm> form;  // of a lossless read-ahead
};

// The records of an FRM file from its current position, read on a thread of
// their own a few records ahead of the run and decoded on `pool` into W x H
// bitmaps; the run takes them in file order. Each picture is read for the
// bitmap as the selected type, or as its own type without one. Records
// left out (FrmLeftOutRule) and pictures outside the range are taken as
// records without data; past the range the data ends. A failure to
// read leaves at the record where it happened. The file is not touched by
// anyone else until the read-ahead is gone. With `followSizes`, a picture
// whose width and height (both above 0) differ from the bitmaps' size
// before makes its own size the bitmaps' size from then on. With
// `lossless`, each picture is its record's lossless form in place of a
// bitmap (the sizes followed, no flip, no demosaicing), and a record
// without a form (HasLosslessForm) is taken as a record without data.
// Decoding at take holds no bitmaps; it takes no lossless forms.
class FrmReadAhead {
 public:
  FrmReadAhead(CFile& frm, int32_t width, int32_t height, std::optional<PictureType> selected,
               std::optional<Demosaicing> mosaic, bool flipVertical,
               std::optional<FrameRange> range, WorkerPool& pool, bool followSizes = false,
               std::optional<LosslessCoding> lossless = std::nullopt,
               FrmDecodeTime decodeTime = FrmDecodeTime::kAhead);
  // The same over an input of the caller's, which outlives the read-ahead;
  // a read that waits on the input must end when the input is told to stop,
  // before the read-ahead goes.
  FrmReadAhead(FrmRecordInput& input, int32_t width, int32_t height,
               std::optional<PictureType> selected, std::optional<Demosaicing> mosaic,
               bool flipVertical, std::optional<FrameRange> range, WorkerPool& pool,
               bool followSizes, std::optional<LosslessCoding> lossless = std::nullopt,
               FrmDecodeTime decodeTime = FrmDecodeTime::kAhead);
  // Stops the reading and waits for decoding under way.
  ~FrmReadAhead();
  FrmReadAhead(const FrmReadAhead&) = delete;
  FrmReadAhead& operator=(const FrmReadAhead&) = delete;

  // Takes the next record. After a picture, Bitmap() holds it decoded (or
  // in its lossless form); a type without decoding leaves the bitmap as
  // the last decoded picture left it (black before the first).
  FrmRecordKind Next();
  // Decoding ahead: the bitmap of the picture taken.
  std::span<const uint8_t> Bitmap() const { return shown_; }
  // Bytes of the bitmap of the picture taken.
  std::size_t BitmapBytes() const { return takenBytes_; }
  // The width and height of the bitmap of the picture taken.
  int32_t BitmapWidth() const { return takenShape_.width; }
  int32_t BitmapHeight() const { return takenShape_.height; }
  // Decoding at take: writes the bitmap of the picture taken, the bytes
  // Bitmap() would hold, into `bitmap` (BitmapBytes() long, row padding
  // left as it is), in bands on the pool and the calling thread. Each band
  // calls `before` (when given) before it writes its bytes and `after`
  // once they are written; a band that `before` fails is not written. The
  // first failure of a step; 0 when every band went.
  int DecodeTakenInto(uint8_t* bitmap, const BitmapBandStep& before, const BitmapBandStep& after);
  const FrmPictureTaken& Taken() const { return takenPicture_; }
  // The records FrmLeftOutRule left out among those taken, and the first.
  uint32_t LeftOutRecords() const { return leftOutRecords_; }
  const std::optional<FrmLeftOutRecord>& FirstLeftOut() const { return firstLeftOut_; }
  // Whether a record with picture data follows, the records without data
  // before it skipped; nothing is taken.
  bool PictureFollows();
  // Waits up to `timeout` for the next record to be read; whether it has
  // been, so that Next() gives it without waiting.
  bool WaitForRecord(std::chrono::milliseconds timeout);

 private:
  struct Slot {
    std::size_t emptiesBefore = 0;  // records without data before this one
    uint32_t leftOut = 0;           // of them, those FrmLeftOutRule left out
    std::optional<FrmLeftOutRecord> firstLeftOut;
    FrmRecordKind kind = FrmRecordKind::kEnd;
    std::exception_ptr failure;   // reading this record failed
    bool failedInHeader = false;  // ... at its header
    int32_t pictureType = 0;
    int32_t frameNumber = 0;
    PictureRead read;
    std::optional<LosslessForm> form;
    std::vector<uint8_t> picture;
    Bitmap24View shape;  // the bitmap's size, without pixels
    std::vector<uint8_t> bitmap;
    bool decoding = false;
    PoolJob decode;
  };

  // The picture a bitmap at take is decoded from: the last picture with
  // decoding taken.
  struct LastPicture {
    bool held = false;  // none before the first, or after a size change
    int32_t pictureType = 0;
    PictureRead read;
    std::vector<uint8_t> picture;
    Bitmap24View shape;
  };

  // Over `fileInput` when given, else over `input`.
  FrmReadAhead(std::unique_ptr<CFileRecordSource> fileInput, FrmRecordInput* input,
               int32_t width, int32_t height, std::optional<PictureType> selected,
               std::optional<Demosaicing> mosaic, bool flipVertical,
               std::optional<FrameRange> range, WorkerPool& pool, bool followSizes,
               std::optional<LosslessCoding> lossless, FrmDecodeTime decodeTime);
  void Read(const std::stop_token& stop);
  void ReadRecord(Slot& slot);
  void Decode(Slot& slot);
  // Band `rows` of a picture into the bitmap `output`.
  void DecodeBand(int32_t pictureType, const PictureRead& read, std::span<const uint8_t> picture,
                  const Bitmap24View& output, RowBand rows) const;
  Slot& Front();

  std::unique_ptr<CFileRecordSource> fileInput_;  // of a CFile given
  FrmRecordInput& input_;
  FrmRecordWalk walk_;  // the reading thread's; pictures_ takes the data it leaves
  FrmPictureReader pictures_;
  Bitmap24View shape_;  // the bitmaps' size, without pixels; the reading thread's
  const bool followSizes_;
  const std::optional<LosslessCoding> lossless_;
  const std::optional<PictureType> selected_;
  const std::optional<Demosaicing> mosaic_;
  FrmLeftOutRule leftOut_;  // the reading thread's
  const bool flipVertical_;
  const FrmDecodeTime decodeTime_;
  FrmPictureSelection selection_;  // the reading thread's
  WorkerPool& pool_;
  std::vector<Slot> slots_;
  std::vector<uint8_t> shown_;
  LastPicture last_;  // decoding at take
  std::size_t takenBytes_ = 0;
  Bitmap24View takenShape_;
  FrmPictureTaken takenPicture_;
  uint32_t leftOutRecords_ = 0;
  std::optional<FrmLeftOutRecord> firstLeftOut_;

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t produced_ = 0;  // slots filled, guarded by mutex_
  std::size_t taken_ = 0;     // slots given back, guarded by mutex_
  std::jthread reader_;       // last: it starts once everything above exists
};
