#include "convert/frm_read_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "convert/picture_bands.h"
#include "frame/frm_picture_decode.h"

namespace {

// Bytes of pictures and bitmaps held ahead; at least one record is.
constexpr std::size_t kAheadBudget = std::size_t{48} << 20;
// Two records ahead keep the writes of large pictures busy as well as three,
// for less memory.
constexpr std::size_t kMaxSlots = 2;
// Small pictures are held further ahead, up to this many bytes, so that the
// two threads do not wait on each other for every record.
constexpr std::size_t kSmallAheadBudget = std::size_t{1} << 20;
constexpr std::size_t kMaxSmallSlots = 256;

std::size_t SlotCount(std::size_t imageSize) {
  const std::size_t held = 2 * std::max<std::size_t>(imageSize, 1);
  const std::size_t small = std::min(kSmallAheadBudget / held, kMaxSmallSlots);
  return std::clamp<std::size_t>(kAheadBudget / held, 1, std::max(kMaxSlots, small));
}

}  // namespace

FrmReadAhead::FrmReadAhead(CFile& frm, int32_t width, int32_t height,
                           std::optional<PictureType> selected, std::optional<Demosaicing> mosaic,
                           bool flipVertical, std::optional<FrameRange> range, WorkerPool& pool,
                           bool followSizes, std::optional<LosslessCoding> lossless,
                           FrmDecodeTime decodeTime)
    : FrmReadAhead(std::make_unique<CFileRecordSource>(frm), nullptr, width, height, selected,
                   mosaic, flipVertical, range, pool, followSizes, lossless, decodeTime) {}

FrmReadAhead::FrmReadAhead(FrmRecordInput& input, int32_t width, int32_t height,
                           std::optional<PictureType> selected, std::optional<Demosaicing> mosaic,
                           bool flipVertical, std::optional<FrameRange> range, WorkerPool& pool,
                           bool followSizes, std::optional<LosslessCoding> lossless,
                           FrmDecodeTime decodeTime)
    : FrmReadAhead(nullptr, &input, width, height, selected, mosaic, flipVertical, range, pool,
                   followSizes, lossless, decodeTime) {}

FrmReadAhead::FrmReadAhead(std::unique_ptr<CFileRecordSource> fileInput, FrmRecordInput* input,
                           int32_t width, int32_t height, std::optional<PictureType> selected,
                           std::optional<Demosaicing> mosaic, bool flipVertical,
                           std::optional<FrameRange> range, WorkerPool& pool, bool followSizes,
                           std::optional<LosslessCoding> lossless, FrmDecodeTime decodeTime)
    : fileInput_(std::move(fileInput)),
      input_(fileInput_ ? *fileInput_ : *input),
      walk_(input_),
      pictures_(input_, width, height),
      shape_{nullptr, width, height, Bitmap24Stride(width)},
      followSizes_(followSizes || lossless.has_value()),
      lossless_(lossless),
      selected_(selected),
      mosaic_(mosaic),
      leftOut_(selected),
      flipVertical_(flipVertical),
      decodeTime_(decodeTime),
      selection_(range),
      pool_(pool) {
  const std::size_t imageSize = shape_.stride * static_cast<std::size_t>(height);
  // Decoded at take, a picture needs no bitmap of its own.
  const std::size_t bitmapSize = decodeTime == FrmDecodeTime::kAhead ? imageSize : 0;
  slots_ = std::vector<Slot>(SlotCount(imageSize));
  // Zeroed: a type without decoding before any other shows black, and the
  // row padding never carries stale memory into a file.
  for (Slot& slot : slots_) {
    slot.shape = shape_;
    slot.bitmap.assign(bitmapSize, 0);
  }
  shown_.assign(bitmapSize, 0);
  reader_ = std::jthread([this](const std::stop_token& stop) { Read(stop); });
}

FrmReadAhead::~FrmReadAhead() {
  reader_.request_stop();
  changed_.notify_all();
  reader_.join();
  for (Slot& slot : slots_) slot.decode.Settle();
}

void FrmReadAhead::Read(const std::stop_token& stop) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [this] { return produced_ - taken_ < slots_.size(); })) {
        return;
      }
    }
    // After a size change the ring is made again for the new size, once the
    // run has taken every slot: slots counted for small pictures would each
    // come to hold a large one.
    const std::size_t count =
        SlotCount(shape_.stride * static_cast<std::size_t>(std::max(shape_.height, 0)));
    if (count != slots_.size()) {
      // The run may wait for slots it was not yet woken for.
      changed_.notify_all();
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [this] { return produced_ == taken_; })) return;
      for (Slot& slot : slots_) slot.decode.Settle();
      slots_ = std::vector<Slot>(count);
    }
    // The slot is free: only this thread touches it until it is produced.
    Slot& slot = slots_[produced_ % slots_.size()];
    ReadRecord(slot);
    const bool last = slot.failure || slot.kind == FrmRecordKind::kEnd;
    bool wake = last;
    {
      std::lock_guard lock(mutex_);
      ++produced_;
      wake = wake || produced_ - taken_ >= (slots_.size() + 1) / 2;
    }
    // The run is woken once half the slots are filled, not for each record.
    if (wake) changed_.notify_all();
    if (last) return;
  }
}

void FrmReadAhead::ReadRecord(Slot& slot) {
  slot.emptiesBefore = 0;
  slot.leftOut = 0;
  slot.firstLeftOut.reset();
  slot.kind = FrmRecordKind::kEnd;
  slot.decoding = false;
  for (;;) {
    // Past the range nothing more is read.
    if (selection_.Passed()) return;
    FrmFrameHeader header;
    uint64_t held = 0;
    bool leftOut = false;
    try {
      std::optional<FrmWalkedRecord> walked = walk_.NextHeader();
      if (!walked || walked->kind == FrmWalkedRecord::Kind::kHeaderPiece) return;
      header = walked->header;
      held = pictures_.BytesHeld(header);
      const int32_t type = selected_ ? static_cast<int32_t>(*selected_) : header.pictureType;
      const bool noForm = lossless_ && header.dataSize != 0 && held > 0 &&
                          !HasLosslessForm(type, header.width, header.height);
      const bool ruledOut = leftOut_.LeavesOut(header, held);
      if (ruledOut && slot.leftOut++ == 0) {
        slot.firstLeftOut = FrmLeftOutRecord{walked->record, walked->offset, header.width,
                                             header.height, leftOut_.Needed(header), held};
      }
      // A picture outside the range is passed over as one left out.
      leftOut = ruledOut || noForm ||
                (header.dataSize != 0 && held > 0 && !selection_.Takes(header));
      if (leftOut) walk_.SkipData(*walked);
    } catch (...) {
      slot.failure = std::current_exception();
      slot.failedInHeader = true;
      return;
    }
    // A record left out gives no frame, as one without data.
    if (header.dataSize == 0 || leftOut) {
      ++slot.emptiesBefore;
      continue;
    }
    slot.pictureType = selected_ ? static_cast<int32_t>(*selected_) : header.pictureType;
    slot.frameNumber = header.frameNumber;
    if (followSizes_ && header.width > 0 && header.height > 0 &&
        (header.width != shape_.width || header.height != shape_.height)) {
      shape_ = {nullptr, header.width, header.height, Bitmap24Stride(header.width)};
      pictures_.Resize(header.width, header.height);
    }
    // A bitmap swapped out at a size change has the other size.
    slot.shape = shape_;
    const std::size_t imageSize = shape_.stride * static_cast<std::size_t>(shape_.height);
    // Buffers a larger size left give their memory back: a picture takes at
    // most two bytes a pixel, a bitmap three.
    if (slot.picture.capacity() > 2 * imageSize) slot.picture = {};
    if (slot.bitmap.capacity() > 2 * imageSize) slot.bitmap = {};
    if (!lossless_ && decodeTime_ == FrmDecodeTime::kAhead && slot.bitmap.size() != imageSize) {
      slot.bitmap.assign(imageSize, 0);
    }
    try {
      slot.read = pictures_.Read(header, slot.pictureType, held, slot.picture);
    } catch (...) {
      slot.failure = std::current_exception();
      slot.failedInHeader = false;
      return;
    }
    if (slot.read.dataEnded) return;
    slot.kind = FrmRecordKind::kPicture;
    slot.form.reset();
    if (lossless_) {
      const auto type = static_cast<PictureType>(slot.pictureType);
      const bool above = LosslessFormReadsSamples(type) &&
                         HasBitsAboveDepth(type, {slot.picture.data(), slot.read.bytes});
      slot.form =
          LosslessFormOf(slot.pictureType, slot.read.width, slot.read.height, *lossless_, above);
      // Every byte of the frame is written.
      slot.bitmap.resize(LosslessFrameBytes(*slot.form));
    }
    if (decodeTime_ == FrmDecodeTime::kAhead && (slot.form || HasFrmDecoding(slot.pictureType))) {
      Decode(slot);
    }
    return;
  }
}

void FrmReadAhead::Decode(Slot& slot) {
  const Bitmap24View shape = slot.shape;
  const std::size_t bands = BandCount(shape.width, shape.height, pool_.Workers());
  const Bitmap24View output{slot.bitmap.data(), shape.width, shape.height, shape.stride};
  const auto decodeBand = [this, &slot, output, bands](std::size_t band) {
    const std::span<const uint8_t> picture(slot.picture.data(), slot.read.bytes);
    const RowBand rows = BandRows(output.height, bands, band);
    if (slot.form) {
      LosslessRows(*slot.form, picture, rows.first, rows.end, slot.bitmap);
    } else {
      DecodeBand(slot.pictureType, slot.read, picture, output, rows);
    }
  };
  slot.decoding = true;
  // One band is decoded here: handing it to the pool would only add waits.
  if (bands == 1) {
    decodeBand(0);
    return;
  }
  pool_.Submit(slot.decode, bands, decodeBand);
}

void FrmReadAhead::DecodeBand(int32_t pictureType, const PictureRead& read,
                              std::span<const uint8_t> picture, const Bitmap24View& output,
                              RowBand rows) const {
  const auto type = static_cast<PictureType>(pictureType);
  if (mosaic_ && IsMosaicType(type)) {
    // Each band reads the rows around its own from the whole picture.
    DemosaicFrmPicture(type, *mosaic_, read.width, read.height, picture, output, flipVertical_,
                       rows.first, rows.end);
  } else {
    DecodeFrmPictureBand(pictureType, read.width, read.height, picture, output, flipVertical_,
                         rows);
  }
}

int FrmReadAhead::DecodeTakenInto(uint8_t* bitmap, const BitmapBandStep& before,
                                  const BitmapBandStep& after) {
  // Without a picture to decode the bitmap is black, in bands of the size
  // taken.
  const Bitmap24View shape = last_.held ? last_.shape : takenShape_;
  const Bitmap24View output{bitmap, shape.width, shape.height, shape.stride};
  // The calling thread takes bands too.
  const std::size_t bands = BandCount(shape.width, shape.height, pool_.Workers() + 1);
  std::mutex failureMutex;
  int failure = 0;
  const auto failed = [&](int error) {
    if (error == 0) return false;
    const std::lock_guard lock(failureMutex);
    if (failure == 0) failure = error;
    return true;
  };
  const auto writeBand = [&](std::size_t band) {
    const RowBand rows = BandRows(output.height, bands, band);
    const std::size_t firstRow =
        flipVertical_ ? static_cast<std::size_t>(output.height) - rows.end : rows.first;
    const std::size_t first = firstRow * output.stride;
    const std::size_t end = first + (rows.end - rows.first) * output.stride;
    if (before && failed(before(first, end))) return;
    if (last_.held) {
      DecodeBand(last_.pictureType, last_.read, {last_.picture.data(), last_.read.bytes}, output,
                 rows);
    } else {
      std::memset(bitmap + first, 0, end - first);
    }
    if (after) failed(after(first, end));
  };
  if (bands == 1) {
    writeBand(0);
  } else {
    PoolJob job;
    pool_.Submit(job, bands, writeBand);
    pool_.Complete(job);
  }
  return failure;
}

FrmReadAhead::Slot& FrmReadAhead::Front() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return produced_ > taken_; });
  return slots_[taken_ % slots_.size()];
}

FrmRecordKind FrmReadAhead::Next() {
  Slot& slot = Front();
  // Counted once, when the run first comes to the slot.
  leftOutRecords_ += std::exchange(slot.leftOut, 0);
  if (!firstLeftOut_) firstLeftOut_ = slot.firstLeftOut;
  if (slot.emptiesBefore > 0) {
    --slot.emptiesBefore;
    return FrmRecordKind::kNoData;
  }
  if (slot.failure) std::rethrow_exception(slot.failure);
  if (slot.kind != FrmRecordKind::kPicture) return slot.kind;
  if (decodeTime_ == FrmDecodeTime::kAtTake) {
    const std::size_t imageSize = slot.shape.stride * static_cast<std::size_t>(slot.shape.height);
    if (HasFrmDecoding(slot.pictureType)) {
      // The picture stays for the bitmaps decoded from it; the slot takes
      // the buffer of the one before.
      std::swap(slot.picture, last_.picture);
      last_.held = true;
      last_.pictureType = slot.pictureType;
      last_.read = slot.read;
      last_.shape = slot.shape;
    } else if (last_.held &&
               last_.shape.stride * static_cast<std::size_t>(last_.shape.height) != imageSize) {
      // A type without decoding at a new size shows black.
      last_.held = false;
    }
    takenBytes_ = imageSize;
  } else if (slot.decoding) {
    pool_.Complete(slot.decode);
    slot.decoding = false;
    std::swap(slot.bitmap, shown_);
  } else if (shown_.size() != slot.bitmap.size()) {
    // A type without decoding at a new size shows black.
    shown_.assign(slot.bitmap.size(), 0);
  }
  if (decodeTime_ == FrmDecodeTime::kAhead) takenBytes_ = shown_.size();
  takenShape_ = slot.shape;
  takenPicture_ = {slot.pictureType, slot.frameNumber, slot.read, slot.form};
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    ++taken_;
    wake = produced_ - taken_ <= slots_.size() / 2;
  }
  // The reader is woken once half the slots are free, not for each record.
  if (wake) changed_.notify_all();
  return FrmRecordKind::kPicture;
}

bool FrmReadAhead::PictureFollows() {
  const Slot& slot = Front();
  if (slot.failure) {
    // A header that failed to read would have failed the look itself; one
    // that was read leads to a picture.
    if (slot.failedInHeader) std::rethrow_exception(slot.failure);
    return true;
  }
  return slot.kind == FrmRecordKind::kPicture;
}

bool FrmReadAhead::WaitForRecord(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return produced_ > taken_; });
}
