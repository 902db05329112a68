#include "platform/avi/bgr_picture_scaler.h"

#include <cstddef>
#include <cstring>

#include "frame/bitmap24.h"

namespace {

// The matrix for a picture's colour space, as the scale filter picks it.
int MatrixOf(AVColorSpace space) {
  if (space < AVCOL_SPC_BT709 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO) {
    return SWS_CS_ITU601;
  }
  return space;
}

}  // namespace

bool BgrPictureScaler::Prepare(const AVFrame& picture) {
  if (scaler_ && picture.width == sourceWidth_ && picture.height == sourceHeight_ &&
      picture.format == sourceFormat_) {
    return true;
  }
  scaler_.reset(sws_alloc_context());
  colourSpace_ = -1;
  range_ = -1;
  SwsContext* scaler = scaler_.get();
  if (scaler == nullptr) return false;
  av_opt_set_int(scaler, "sws_flags", kScalerFlags, 0);
  av_opt_set_int(scaler, "srcw", picture.width, 0);
  av_opt_set_int(scaler, "srch", picture.height, 0);
  av_opt_set_int(scaler, "src_format", picture.format, 0);
  av_opt_set_int(scaler, "dstw", width_, 0);
  av_opt_set_int(scaler, "dsth", height_, 0);
  av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_BGR24, 0);
  if (sws_init_context(scaler, nullptr, nullptr) < 0) {
    scaler_.reset();
    return false;
  }
  sourceWidth_ = picture.width;
  sourceHeight_ = picture.height;
  sourceFormat_ = picture.format;
  return true;
}

bool BgrPictureScaler::Convert(const AVFrame& picture, uint8_t* rows) {
  if (!Prepare(picture)) return false;
  SwsContext* scaler = scaler_.get();
  if (picture.colorspace != colourSpace_ || picture.color_range != range_) {
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0;
    int destinationFull = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &sourceFull, &table, &destinationFull,
                                 &brightness, &contrast, &saturation) >= 0) {
      const int* matrix = sws_getCoefficients(MatrixOf(picture.colorspace));
      if (picture.color_range != AVCOL_RANGE_UNSPECIFIED) {
        sourceFull = picture.color_range == AVCOL_RANGE_JPEG;
      }
      sws_setColorspaceDetails(scaler, matrix, sourceFull, matrix, destinationFull, brightness,
                               contrast, saturation);
    }
    colourSpace_ = picture.colorspace;
    range_ = picture.color_range;
  }
  // The scaler writes whole steps of pixels past the width, as far as the
  // stride lets it (and shortens its steps when it does not): its rows go
  // to an aligned picture with room to spare, as the ffmpeg program's do,
  // and only the pixels are copied into the DIB.
  const std::size_t tight = 3 * static_cast<std::size_t>(width_);
  const std::size_t pitch = (tight + 63) / 64 * 64 + 64;
  if (!picture_) {
    picture_.reset(static_cast<uint8_t*>(av_malloc(pitch * static_cast<std::size_t>(height_))));
    if (!picture_) return false;
  }
  uint8_t* const destination[4] = {picture_.get()};
  const int destinationStride[4] = {static_cast<int>(pitch)};
  if (sws_scale(scaler, picture.data, picture.linesize, 0, picture.height, destination,
                destinationStride) != height_) {
    return false;
  }
  // The top line goes last in the DIB.
  const std::size_t stride = Bitmap24Stride(width_);
  for (int32_t y = 0; y < height_; ++y) {
    std::memcpy(rows + static_cast<std::size_t>(height_ - 1 - y) * stride,
                picture_.get() + static_cast<std::size_t>(y) * pitch, tight);
  }
  return true;
}
