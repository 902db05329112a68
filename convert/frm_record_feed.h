#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "convert/frm_picture_reader.h"
#include "frame/frm_frame_header.h"
#include "frame/picture_type.h"
#include "platform/file/file.h"

// What the next record of an FRM file gives the FRM-to-AVI run.
struct FrmRecordStep {
  enum class Kind {
    kPicture,  // a header and picture bytes: one frame
    kNoData,   // a header whose dataSize is 0: no frame, the next record follows
    kEnd,      // no whole header, or no picture byte left: the data ends
  };
  Kind kind = Kind::kEnd;
  FrmFrameHeader header;
  int32_t pictureType = 0;  // the type the picture is read and decoded as
  PictureRead read;
};

// The records of an FRM file from the current position, each picture read
// for a W x H bitmap as the selected type, or as its own without one.
class FrmRecordFeed {
 public:
  FrmRecordFeed(CFile& frm, int32_t width, int32_t height, std::optional<PictureType> selected)
      : frm_(frm), pictures_(frm, width, height, frm.GetLength()), selected_(selected) {}

  FrmRecordStep Next();
  // Whether a record with picture data follows; the position is kept.
  bool PictureFollows();
  std::span<const uint8_t> Picture(const FrmRecordStep& step) const {
    return pictures_.Picture(step.read);
  }

 private:
  CFile& frm_;
  FrmPictureReader pictures_;
  std::optional<PictureType> selected_;
};
