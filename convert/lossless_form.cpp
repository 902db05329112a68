/*
 * Maps a picture type, size and coding to the form its frames take in an AVI stream, and derives
 * the rest from that form: row and frame sizes, stream format, handler code, encoder settings and
 * the bytes of each row. LosslessFormOf comes first; where LosslessFormReadsSamples is true,
 * HasBitsAboveDepth supplies its last argument. LosslessStreamWidth and PlaneRowBytes are the
 * common base, so the buffer sized by LosslessFrameBytes agrees with the places LosslessRows
 * writes to. No state is kept between calls. A new LosslessPixels value needs a look at each
 * switch, since several have a default that would take it silently.
 */
#include "convert/lossless_form.h"

#include <algorithm>
#include <cstring>

#include "frame/byte_order.h"
#include "frame/lossless_rows.h"
#include "frame/yuv422_layout.h"
#include "platform/avi/dib_format.h"
#include "platform/avi/riff_fourcc.h"

namespace {

constexpr uint32_t kBitfields = 3;  // BI_BITFIELDS
constexpr uint32_t kRgb565Masks[3] = {0xF800, 0x07E0, 0x001F};

// The 8-bit form of a 4:2:2 type; any other type as it is.
PictureType EightBitForm(PictureType type) {
  switch (type) {
    case PictureType::kUyvy16:
      return PictureType::kUyvy8;
    case PictureType::kVyuy16:
      return PictureType::kVyuy8;
    case PictureType::kYuy2_16:
      return PictureType::kYuy2_8;
    default:
      return type;
  }
}

uint64_t BitfieldsStride(int32_t width) {
  // Rounds the row's bits up to whole 32-bit words. Width 3 is 48 bits: (48 + 31) / 32 gives 2
  // words, so 8 bytes, of which 6 are pixels. The cast comes before the product so that a large
  // width cannot overflow 32 bits.
  return (static_cast<uint64_t>(width) * 16 + 31) / 32 * 4;
}

// Bytes of one row of the first plane, and of the frame.
uint64_t PlaneRowBytes(const LosslessForm& form) {
  // The stream's width, not the record's: a record 5 pixels wide has luma rows of 6 bytes as
  // yuv422p.
  const auto width = static_cast<uint64_t>(LosslessStreamWidth(form));
  switch (form.pixels) {
    case LosslessPixels::kUyvy:
    case LosslessPixels::kYuy2:
    case LosslessPixels::kYvyu:
      return FrmRowBytes(form.type, form.width);
    case LosslessPixels::kRgb565Bitfields:
      return BitfieldsStride(form.width);
    case LosslessPixels::kY800:
    case LosslessPixels::kFfv1Gray8:
    case LosslessPixels::kFfv1Yuv422:
      return width;
    case LosslessPixels::kFfv1Gray10:
    case LosslessPixels::kFfv1Gray12:
    case LosslessPixels::kFfv1Gray16:
      return 2 * width;
    case LosslessPixels::kFfv1Bgr0:
      return 4 * width;
  }
  // Reached only with a value outside the enumerators, as each of them returns above.
  return 0;
}

uint32_t FourCcOf(LosslessPixels pixels) {
  switch (pixels) {
    case LosslessPixels::kUyvy:
      return MakeFourCc('U', 'Y', 'V', 'Y');
    case LosslessPixels::kYuy2:
      return MakeFourCc('Y', 'U', 'Y', '2');
    case LosslessPixels::kYvyu:
      return MakeFourCc('Y', 'V', 'Y', 'U');
    case LosslessPixels::kY800:
      return MakeFourCc('Y', '8', '0', '0');
    case LosslessPixels::kRgb565Bitfields:
      // A plain number in biCompression, not four letters, which is why LosslessStreamHandler
      // treats this form apart.
      return kBitfields;
    // The FFV1 kinds all end here, and IsFfv1 relies on it: an uncompressed kind added without a
    // case of its own would count as FFV1.
    default:
      return MakeFourCc('F', 'F', 'V', '1');
  }
}

uint16_t BitCountOf(LosslessPixels pixels) {
  switch (pixels) {
    case LosslessPixels::kY800:
    case LosslessPixels::kFfv1Gray8:
      return 8;
    case LosslessPixels::kFfv1Bgr0:
      return 32;
    // Packed 4:2:2, 5-6-5 and yuv422p take 16 bits a pixel; gray of 10 and 12 bits is also counted
    // by the 16-bit word that holds a sample.
    default:
      return 16;
  }
}

}  // namespace

bool HasLosslessForm(int32_t type, int32_t width, int32_t height) {
  return IsPictureType(type) && width > 0 && height > 0;
}

bool LosslessFormReadsSamples(PictureType type) {
  return type == PictureType::kRaw10 || type == PictureType::kRaw12;
}

bool HasBitsAboveDepth(PictureType type, std::span<const uint8_t> picture) {
  // Bits 15-10 for RAW-10, bits 15-12 for anything else, so ask only where
  // LosslessFormReadsSamples is true. A word of 0x0400 is above the depth in RAW-10 but within it
  // in RAW-12.
  const uint16_t above = type == PictureType::kRaw10 ? 0xFC00 : 0xF000;
  return (Raw16RowBits(picture) & above) != 0;
}

std::optional<LosslessForm> LosslessFormOf(int32_t code, int32_t width, int32_t height,
                                           LosslessCoding coding, bool bitsAboveDepth) {
  // Must precede the cast below: after it the code is known to be a defined type, and the default
  // case can stand for RAW-12.
  if (!HasLosslessForm(code, width, height)) return std::nullopt;
  const PictureType type = EightBitForm(static_cast<PictureType>(code));
  const bool ffv1 = coding == LosslessCoding::kFfv1;
  LosslessPixels pixels = LosslessPixels::kUyvy;
  switch (type) {
    case PictureType::kUyvy8:
    case PictureType::kVyuy8:
      pixels = ffv1 ? LosslessPixels::kFfv1Yuv422 : LosslessPixels::kUyvy;
      break;
    case PictureType::kYuy2_8:
      pixels = ffv1 ? LosslessPixels::kFfv1Yuv422 : LosslessPixels::kYuy2;
      break;
    case PictureType::kYvyu8:
      pixels = ffv1 ? LosslessPixels::kFfv1Yuv422 : LosslessPixels::kYvyu;
      break;
    case PictureType::kRgb565:
      pixels = ffv1 ? LosslessPixels::kFfv1Bgr0 : LosslessPixels::kRgb565Bitfields;
      break;
    case PictureType::kRaw8:
      pixels = ffv1 ? LosslessPixels::kFfv1Gray8 : LosslessPixels::kY800;
      break;
    case PictureType::kRaw10:
      // `coding` has no say for RAW-10 and RAW-12, which become FFV1 either way. Gray16 keeps the
      // whole word where the smaller format would lose its upper bits.
      pixels = bitsAboveDepth ? LosslessPixels::kFfv1Gray16 : LosslessPixels::kFfv1Gray10;
      break;
    default:  // RAW-12
      pixels = bitsAboveDepth ? LosslessPixels::kFfv1Gray16 : LosslessPixels::kFfv1Gray12;
      break;
  }
  // The type is kept beside the pixels because one pixel kind can serve several types: UYVY and
  // VYUY share kUyvy but need different row copies.
  return LosslessForm{type, pixels, width, height};
}

bool IsFfv1(const LosslessForm& form) {
  return FourCcOf(form.pixels) == MakeFourCc('F', 'F', 'V', '1');
}

Ffv1Format Ffv1FormatOf(const LosslessForm& form, unsigned threads) {
  Ffv1Format format;
  switch (form.pixels) {
    case LosslessPixels::kFfv1Gray10:
      format.pixels = Ffv1Pixels::kGray10;
      break;
    case LosslessPixels::kFfv1Gray12:
      format.pixels = Ffv1Pixels::kGray12;
      break;
    case LosslessPixels::kFfv1Gray16:
      format.pixels = Ffv1Pixels::kGray16;
      break;
    case LosslessPixels::kFfv1Yuv422:
      format.pixels = Ffv1Pixels::kYuv422;
      break;
    case LosslessPixels::kFfv1Bgr0:
      format.pixels = Ffv1Pixels::kBgr0;
      break;
    // Gray8, but also any uncompressed form, so the result means something only where IsFfv1
    // holds.
    default:
      format.pixels = Ffv1Pixels::kGray8;
      break;
  }
  format.width = LosslessStreamWidth(form);
  format.height = form.height;
  format.threads = threads;
  return format;
}

int32_t LosslessStreamWidth(const LosslessForm& form) {
  // yuv422p keeps the row's last group whole only at an even width.
  if (form.pixels == LosslessPixels::kFfv1Yuv422) return form.width + form.width % 2;
  return form.width;
}

// For yuv422p, U and V together are as large as Y. A 5x2 record has 6 * 2 = 12 bytes of Y and 6
// each of U and V, 24 in all.
uint64_t LosslessFrameBytes(const LosslessForm& form) {
  const uint64_t plane = PlaneRowBytes(form) * static_cast<uint64_t>(form.height);
  // U and V of half the width each.
  return form.pixels == LosslessPixels::kFfv1Yuv422 ? 2 * plane : plane;
}

std::vector<uint8_t> LosslessStreamFormat(const LosslessForm& form,
                                          std::span<const uint8_t> extradata) {
  const bool bitfields = form.pixels == LosslessPixels::kRgb565Bitfields;
  BITMAPINFOHEADER header;
  // The masks follow a 40-byte header; a codec's data is counted in it.
  header.biSize = static_cast<uint32_t>(sizeof header + extradata.size());
  header.biWidth = LosslessStreamWidth(form);
  header.biHeight = form.height;
  header.biPlanes = 1;
  header.biBitCount = BitCountOf(form.pixels);
  header.biCompression = FourCcOf(form.pixels);
  // The field has 32 bits; a larger frame is entered as UINT32_MAX instead of a wrapped, small
  // number.
  header.biSizeImage =
      static_cast<uint32_t>(std::min<uint64_t>(LosslessFrameBytes(form), UINT32_MAX));
  // The masks take room here though biSize leaves them out: a bitfields format without extradata
  // is 52 bytes long with a biSize of 40.
  std::vector<uint8_t> format(sizeof header + (bitfields ? sizeof kRgb565Masks : 0) +
                              extradata.size());
  uint8_t* at = format.data();
  // Fields are stored one by one in little-endian order, so the result depends neither on the
  // host's byte order nor on struct padding. The order must be that of BITMAPINFOHEADER: 12 bytes
  // here, 4 for planes and bit count, 24 in the next loop, 40 in all.
  for (const uint32_t field : {header.biSize, static_cast<uint32_t>(header.biWidth),
                               static_cast<uint32_t>(header.biHeight)}) {
    StoreLe32(at, field);
    at += 4;
  }
  StoreLe16(at, header.biPlanes);
  StoreLe16(at + 2, header.biBitCount);
  at += 4;
  // The four zeros are the two resolutions and the two palette counts, which these forms leave
  // unset.
  for (const uint32_t field : {header.biCompression, header.biSizeImage, 0u, 0u, 0u, 0u}) {
    StoreLe32(at, field);
    at += 4;
  }
  if (bitfields) {
    for (const uint32_t mask : kRgb565Masks) {
      StoreLe32(at, mask);
      at += 4;
    }
  }
  // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (!extradata.empty()) std::memcpy(at, extradata.data(), extradata.size());
  return format;
}

uint32_t LosslessStreamHandler(const LosslessForm& form) {
  return form.pixels == LosslessPixels::kRgb565Bitfields ? MakeFourCc('D', 'I', 'B', ' ')
                                                         : FourCcOf(form.pixels);
}

void LosslessRows(const LosslessForm& form, std::span<const uint8_t> picture, int32_t firstRow,
                  int32_t endRow, std::span<uint8_t> frame) {
  const uint64_t sourceRow = FrmRowBytes(form.type, form.width);
  const uint64_t planeRow = PlaneRowBytes(form);
  const auto width = static_cast<std::size_t>(form.width);
  const auto height = static_cast<uint64_t>(form.height);
  // Each row's place in `frame` follows from r alone, so row ranges may be filled in any order.
  // `frame` must hold LosslessFrameBytes; nothing here checks it.
  for (int32_t r = firstRow; r < endRow; ++r) {
    // Both limits keep a short picture in bounds. With rows of 8 bytes and 20 present, row 2 gets
    // the 4 bytes from 16 on and row 3 an empty span.
    const uint64_t start = std::min<uint64_t>(static_cast<uint64_t>(r) * sourceRow, picture.size());
    const std::span<const uint8_t> source =
        picture.subspan(start, std::min<uint64_t>(sourceRow, picture.size() - start));
    uint8_t* row = frame.data() + static_cast<uint64_t>(r) * planeRow;
    switch (form.pixels) {
      case LosslessPixels::kUyvy:
        if (form.type == PictureType::kVyuy8) {
          VyuyToUyvyRow(source, row, planeRow);
        } else {
          CopyLosslessRow(source, row, planeRow);
        }
        break;
      case LosslessPixels::kYuy2:
      case LosslessPixels::kYvyu:
      case LosslessPixels::kY800:
      case LosslessPixels::kFfv1Gray8:
        CopyLosslessRow(source, row, planeRow);
        break;
      case LosslessPixels::kRgb565Bitfields: {
        // Bottom-up: FRM row 0 is the last row of the bitmap.
        uint8_t* bottomUp = frame.data() + (height - 1 - static_cast<uint64_t>(r)) * planeRow;
        Rgb565ToBitfieldsRow(source, bottomUp, width);
        // Clears the padding so that equal pictures give equal frame bytes: 2 bytes at width 3,
        // none at an even width.
        std::memset(bottomUp + 2 * width, 0, planeRow - 2 * width);
        break;
      }
      case LosslessPixels::kFfv1Gray10:
      case LosslessPixels::kFfv1Gray12:
      case LosslessPixels::kFfv1Gray16:
        Raw16ToLittleEndianRow(source, row, width);
        break;
      case LosslessPixels::kFfv1Bgr0:
        Rgb565ToBgr0Row(source, row, width);
        break;
      case LosslessPixels::kFfv1Yuv422: {
        // Divides evenly, since the stream's width is even in this form. For a 5x2 record planeRow
        // is 6 and chroma 3, so U starts at byte 12 and V at 18.
        const uint64_t chroma = planeRow / 2;
        uint8_t* u = frame.data() + planeRow * height + static_cast<uint64_t>(r) * chroma;
        uint8_t* v = u + chroma * height;
        // The layout exists because LosslessFormOf pairs kFfv1Yuv422 with 4:2:2 types only; a form
        // put together by hand must keep to that.
        Yuv422ToPlanesRow(*Yuv422LayoutOf(form.type), source, row, u, v, chroma);
        break;
      }
    }
  }
}

std::string LosslessFormName(const LosslessForm& form) {
  switch (form.pixels) {
    case LosslessPixels::kUyvy:
      return "UYVY";
    case LosslessPixels::kYuy2:
      return "YUY2";
    case LosslessPixels::kYvyu:
      return "YVYU";
    case LosslessPixels::kY800:
      return "Y800";
    case LosslessPixels::kRgb565Bitfields:
      return "16-bit RGB bitfields";
    case LosslessPixels::kFfv1Gray8:
      return "FFV1 gray";
    case LosslessPixels::kFfv1Gray10:
      return "FFV1 gray10le";
    case LosslessPixels::kFfv1Gray12:
      return "FFV1 gray12le";
    case LosslessPixels::kFfv1Gray16:
      return "FFV1 gray16le";
    case LosslessPixels::kFfv1Yuv422:
      return "FFV1 yuv422p";
    case LosslessPixels::kFfv1Bgr0:
      return "FFV1 bgr0";
  }
  return "";
}
