#include "platform/avi/bgr_picture_scaler.h"

#include <cstddef>

namespace {

std::size_t DibStride(int32_t width) {
  return (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
}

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
  const auto stride = static_cast<int>(DibStride(width_));
  // The top line goes last in memory: start at the last row, step back.
  uint8_t* const destination[4] = {rows + static_cast<std::size_t>(height_ - 1) * stride};
  const int destinationStride[4] = {-stride};
  return sws_scale(scaler, picture.data, picture.linesize, 0, picture.height, destination,
                   destinationStride) == height_;
}
