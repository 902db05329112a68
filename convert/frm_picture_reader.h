#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/frm_source_file.h"
#include "frame/frm_frame_header.h"

// The part of one record's picture that decoding into the W x H bitmap
// reads: its first H rows, and of each row the pixels up to W + 2 (the pair
// behind the last shown pixel gives that pixel's chroma). Rows are kept
// packed at the width actually taken.
struct PictureRead {
  bool dataEnded = false;  // no picture byte left in the file
  int32_t width = 0;
  int32_t height = 0;
  std::size_t bytes = 0;
};

// Reads record pictures for a W x H bitmap from an FRM input into buffers
// that grow to the largest part read.
class FrmPictureReader {
 public:
  FrmPictureReader(FrmRecordInput& input, int32_t width, int32_t height)
      : input_(input), width_(width), height_(height) {}

  // Data bytes of the record of `header`, whose data starts at the current
  // position, that the input holds.
  uint64_t BytesHeld(const FrmFrameHeader& header) const;
  // Reads the picture of `header` as `pictureType` from the current
  // position, where the file holds `held` of its data bytes, into `picture`
  // and leaves the position behind the record's data; the first `bytes` of
  // `picture` hold what was read.
  PictureRead Read(const FrmFrameHeader& header, int32_t pictureType, uint64_t held,
                   std::vector<uint8_t>& picture);
  // The bitmap size of the pictures read from now on.
  void Resize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }

 private:
  FrmRecordInput& input_;
  int32_t width_;
  int32_t height_;
};
