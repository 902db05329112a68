/*
 * Turns the chunks of an uncompressed AVI stream into bottom-up 24-bit bitmaps, or hands out their
 * samples in place for a caller that can take them as they are. Create checks the stream's format
 * once and fixes a Layout; every later read and conversion trusts its strides and table. Frame
 * reads 24-bit rows straight into the delivered buffer, while other formats go through source_ and
 * ConvertRows. NativeFrame points into the same source_, so asking for both kinds of one entry
 * reads the chunk once. current_ and sourced_ record which entry each buffer holds and are cleared
 * before the buffer is overwritten.
 */
#include "platform/avi/dib_frame_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frame/bayer_picture.h"
#include "frame/bitmap24.h"
#include "frame/byte_order.h"
#include "platform/avi/dib_format.h"
#include "platform/avi/fourcc_formats.h"

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
// The three 32-bit masks of a BI_BITFIELDS format follow the 40-byte header, red first, and end at
// byte 52.
constexpr std::size_t kMasksEnd = kInfoHeaderSize + 12;
constexpr uint32_t kBiBitfields = 3;
constexpr uint64_t kMaxColours = 256;

// Reads the fields byte by byte as little-endian, so `p` needs no alignment; the caller has
// already checked that 40 bytes are there.
BITMAPINFOHEADER LoadInfoHeader(const uint8_t* p) {
  BITMAPINFOHEADER header;
  header.biSize = LoadLe32(p);
  header.biWidth = static_cast<int32_t>(LoadLe32(p + 4));
  header.biHeight = static_cast<int32_t>(LoadLe32(p + 8));
  header.biPlanes = LoadLe16(p + 12);
  header.biBitCount = LoadLe16(p + 14);
  header.biCompression = LoadLe32(p + 16);
  header.biSizeImage = LoadLe32(p + 20);
  header.biXPelsPerMeter = static_cast<int32_t>(LoadLe32(p + 24));
  header.biYPelsPerMeter = static_cast<int32_t>(LoadLe32(p + 28));
  header.biClrUsed = LoadLe32(p + 32);
  header.biClrImportant = LoadLe32(p + 36);
  return header;
}

// Masks make sense only for 16- and 32-bit pixels, so a BI_BITFIELDS header of another depth is
// refused. The later choice between palette, masks and plain 24 bits relies on no other depth
// getting through.
bool IsKnownDepth(const BITMAPINFOHEADER& header) {
  const uint16_t bits = header.biBitCount;
  if (header.biCompression == kBiBitfields) return bits == 16 || bits == 32;
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Row stride of the source, of any depth: whole 32-bit words.
uint64_t Stride(int32_t width, uint16_t bitCount) {
  // Widened to 64 bits before multiplying, as width times depth can pass 32 bits. A row of 5
  // pixels at 24 bits is 120 bits, which rounds up to 4 words, 16 bytes.
  return (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
}

// Entries of the colour table of a palettised format.
uint64_t ColourCount(const BITMAPINFOHEADER& header) {
  // The shift is defined only for small depths; callers come here with 8 bits or fewer. A
  // biClrUsed of 0 means the full table, and one above it is cut: 300 colours at 8 bits count as
  // 256.
  const uint64_t full = uint64_t{1} << header.biBitCount;
  return header.biClrUsed == 0 ? full : std::min<uint64_t>(header.biClrUsed, full);
}

// Entries of the colour table the format holds.
std::size_t ColoursPresent(const BITMAPINFOHEADER& header, std::span<const uint8_t> format) {
  // The table starts after the header's stated size, held between 40 and the format's end, so a
  // wrong biSize cannot lead outside the buffer. std::clamp needs the format to be at least 40
  // bytes, which IsUncompressed has checked.
  const std::size_t offset = std::clamp<std::size_t>(header.biSize, kInfoHeaderSize, format.size());
  // Four bytes an entry, a partial last one dropped: a 100-byte format with a 40-byte header holds
  // at most 15 colours.
  return std::min<std::size_t>(std::min(ColourCount(header), kMaxColours),
                               (format.size() - offset) / 4);
}

// The table as the format gives it, black where it is cut short; an 8-bit
// format without any table, as mono cameras write, is grey (index = level).
std::vector<BgrColour> ColourTable(const BITMAPINFOHEADER& header,
                                   std::span<const uint8_t> format) {
  // Sized by the colours the header declares, not by those present, so entries the format cuts off
  // stay black.
  std::vector<BgrColour> table(std::min(ColourCount(header), kMaxColours));
  const std::size_t present = ColoursPresent(header, format);
  if (present == 0 && header.biBitCount == 8) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      const auto level = static_cast<uint8_t>(i);
      table[i] = {level, level, level};
    }
    return table;
  }
  const std::size_t offset = std::clamp<std::size_t>(header.biSize, kInfoHeaderSize, format.size());
  for (std::size_t i = 0; i < present; ++i) {
    // Entries are stored as blue, green, red and a fourth byte that is passed over.
    const uint8_t* quad = format.data() + offset + 4 * i;
    table[i] = {quad[0], quad[1], quad[2]};
  }
  return table;
}

// Blue, green and red masks: the format's own after a BI_BITFIELDS header,
// otherwise 5-5-5 for 16 bits and 8-8-8 for 32.
std::optional<std::array<ChannelField, 3>> Fields(const BITMAPINFOHEADER& header,
                                                  std::span<const uint8_t> format) {
  // Kept in blue, green, red order, the byte order of the output pixels, so that a field's index
  // is also its byte's offset in a BGR pixel.
  std::array<uint32_t, 3> masks{0x001F, 0x03E0, 0x7C00};
  if (header.biCompression == kBiBitfields) {
    if (format.size() < kMasksEnd) return std::nullopt;
    // The file has red first, at byte 40, hence the falling offsets.
    masks = {LoadLe32(&format[48]), LoadLe32(&format[44]), LoadLe32(&format[40])};
  } else if (header.biBitCount == 32) {
    masks = {0x0000FF, 0x00FF00, 0xFF0000};
  }
  std::array<ChannelField, 3> fields;
  for (std::size_t c = 0; c < 3; ++c) {
    // An empty mask gives a field of 0 bits and is accepted; only a mask with gaps refuses the
    // format.
    const std::optional<ChannelField> field = FieldOfMask(masks[c]);
    if (!field) return std::nullopt;
    fields[c] = *field;
  }
  return fields;
}

// Bytes of one row of a four-character-code format, without padding.
uint64_t FourCcRowBytes(const FourCcFormat& format, int32_t width) {
  const auto w = static_cast<uint64_t>(width);
  switch (format.rows) {
    case FourCcRows::kYuv422:
      // Pixels are stored in whole groups, so an odd width rounds up. 4:2:2 keeps 2 pixels in 4
      // bytes: width 5 takes 3 groups, 12 bytes.
      return (w + 1) / 2 * 4;
    case FourCcRows::kY41p:
      return (w + 7) / 8 * 12;
    case FourCcRows::kGrey16:
      return 2 * w;
    case FourCcRows::kBayer:
      // Packed 10-bit samples come 4 to 5 bytes and 12-bit ones 2 to 3 bytes; a row of 6 takes 10
      // or 9 bytes. Unpacked samples above 8 bits take a 16-bit word each.
      if (format.packed) return format.bits == 10 ? (w + 3) / 4 * 5 : (w + 1) / 2 * 3;
      return format.bits == 8 ? w : 2 * w;
  }
  return 0;
}

// Capture programs write these rows unpadded, as the device gives them;
// a stream whose first chunk holds exactly rows padded to 32-bit words
// has them so.
uint64_t FourCcStride(const FourCcFormat& format, int32_t width, uint64_t rows,
                      const AviStreamIndex& index) {
  const uint64_t bytes = FourCcRowBytes(format, width);
  // An 8-bit Bayer row of 6 samples is 6 bytes, or 8 when padded. With 4 rows, a first chunk of
  // exactly 32 bytes selects 8; any other size leaves 6.
  const uint64_t padded = (bytes + 3) / 4 * 4;
  if (padded == bytes) return bytes;
  for (const AviIndexEntry& entry : index) {
    // Empty entries say nothing about padding and are skipped; the first one with data decides for
    // the whole stream.
    if (entry.size > 0) return entry.size == padded * rows ? padded : bytes;
  }
  return bytes;
}

// The form of the samples of a stream an FRM record can take as they are:
// packed 4:2:2 of BT.601 colours, grey and Bayer samples (an 8-bit bitmap
// whose table is missing or grey, level for index), and 5-6-5 words.
std::optional<AviNativeForm> NativeFormOf(const BITMAPINFOHEADER& header,
                                          const std::optional<FourCcFormat>& fourCc,
                                          const std::vector<BgrColour>& table,
                                          const std::array<ChannelField, 3>& fields) {
  using Samples = AviNativeForm::Samples;
  if (fourCc) {
    switch (fourCc->rows) {
      case FourCcRows::kYuv422:
        if (fourCc->matrix != YuvMatrix::kBt601) return std::nullopt;
        return AviNativeForm{Samples::kPacked422, fourCc->layout, 8};
      case FourCcRows::kGrey16:
        // The depth follows from the shift that brings a sample down to 8 bits: a shift of 2 means
        // 10-bit samples.
        return AviNativeForm{Samples::kGrey, {}, 8 + fourCc->shift};
      case FourCcRows::kBayer:
        // Mosaic samples are described as plain grey ones; the form carries their depth but not
        // the colour pattern.
        return AviNativeForm{Samples::kGrey, {}, fourCc->bits};
      case FourCcRows::kY41p:
        return std::nullopt;
    }
    return std::nullopt;
  }
  if (header.biBitCount == 8) {
    // With fewer than 256 entries some indexes have no colour and are drawn black by the BGR path,
    // so the samples cannot pass as grey levels.
    if (table.size() != 256) return std::nullopt;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const auto level = static_cast<uint8_t>(i);
      if (table[i] != BgrColour{level, level, level}) return std::nullopt;
    }
    return AviNativeForm{Samples::kGrey, {}, 8};
  }
  // Blue, green and red fields of 5, 6 and 5 bits from the bottom.
  if (header.biBitCount == 16 && fields[0].shift == 0 && fields[0].bits == 5 &&
      fields[1].shift == 5 && fields[1].bits == 6 && fields[2].shift == 11 && fields[2].bits == 5) {
    return AviNativeForm{Samples::kRgb565, {}, 16};
  }
  return std::nullopt;
}

}  // namespace

bool DibFrameDecoder::IsUncompressed(std::span<const uint8_t> format) {
  // This length check also covers the later reads of the whole header in Create.
  if (format.size() < kInfoHeaderSize) return false;
  const uint32_t compression = LoadLe32(&format[16]);
  return compression == BI_RGB || compression == kBiBitfields ||
         FindFourCcFormat(compression).has_value();
}

std::unique_ptr<DibFrameDecoder> DibFrameDecoder::Create(const AviReader& reader,
                                                         std::size_t stream) {
  const std::vector<uint8_t>& format = reader.Stream(stream).format;
  if (!IsUncompressed(format)) return nullptr;
  BITMAPINFOHEADER header = LoadInfoHeader(format.data());
  // Some writers, ffmpeg among them, mark RGB555 as 15 bits.
  if (header.biCompression == BI_RGB && header.biBitCount == 15) header.biBitCount = 16;
  const std::optional<FourCcFormat> fourCc = FindFourCcFormat(header.biCompression);
  // INT32_MIN is refused because its absolute value does not fit an int32_t; a zero height or a
  // width not above zero leaves no picture.
  if ((!fourCc && !IsKnownDepth(header)) || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == INT32_MIN) {
    return nullptr;
  }
  Layout layout;
  layout.width = header.biWidth;
  layout.height = std::abs(header.biHeight);
  layout.fourCc = fourCc;
  if (fourCc) {
    // YUV and capture formats are top-down whatever the sign of biHeight.
    layout.topDown = true;
    // bitCount stays 0 for these formats. It would pass a test for 8 bits or fewer, so such tests
    // come after a check of fourCc.
    layout.sourceStride = FourCcStride(*fourCc, layout.width,
                                       static_cast<uint64_t>(layout.height), reader.Index(stream));
  } else {
    layout.bitCount = header.biBitCount;
    layout.topDown = header.biHeight < 0;
    layout.sourceStride = Stride(layout.width, layout.bitCount);
  }
  if (!fourCc && layout.bitCount <= 8) {
    layout.table = ColourTable(header, format);
    layout.tableMissing = layout.bitCount == 8 && ColoursPresent(header, format) == 0;
  } else if (!fourCc && layout.bitCount != 24) {
    // Only 16- and 32-bit formats reach this; 24-bit rows need neither table nor masks.
    const auto fields = Fields(header, format);
    if (!fields) return nullptr;
    layout.fields = *fields;
  }
  layout.native = NativeFormOf(header, fourCc, layout.table, layout.fields);
  const auto rows = static_cast<uint64_t>(layout.height);
  // Cannot wrap: even 2^31 - 1 pixels of 4 bytes in each of 2^31 - 1 rows stays below 2^64.
  const uint64_t sourceSize = layout.sourceStride * rows;
  const uint64_t imageSize = Bitmap24Stride(layout.width) * rows;
  // A stream without frames needs no room for one, whatever its format says.
  const bool hasFrames = !reader.Index(stream).empty();
  // The image size must fit the 32-bit biSizeImage. The other limits come before the buffer is
  // allocated, so a header with absurd dimensions costs no memory.
  if (imageSize > 0xFFFFFFFF ||
      (hasFrames && (sourceSize > reader.FileLength() || imageSize > kMaxFrameBytes))) {
    return nullptr;
  }

  // Without frames the buffer holds the header alone; Frame finds no entry to read and does not
  // touch the pixels.
  std::vector<uint8_t> frame(kInfoHeaderSize + (hasFrames ? imageSize : 0));
  // The source header is rewritten to describe the delivered picture, keeping its width and
  // resolution. The positive height marks it as bottom-up, whatever the sign in the stream.
  header.biSize = kInfoHeaderSize;
  header.biHeight = layout.height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<uint32_t>(imageSize);
  header.biClrUsed = 0;
  header.biClrImportant = 0;
  std::memcpy(frame.data(), &header, kInfoHeaderSize);
  return std::unique_ptr<DibFrameDecoder>(
      new DibFrameDecoder(reader, stream, std::move(layout), std::move(frame)));
}

const uint8_t* DibFrameDecoder::Frame(std::size_t entry) {
  const AviStreamIndex& index = reader_.Index(stream_);
  if (entry >= index.size()) return nullptr;
  if (current_ == entry) return frame_.data();
  // Cleared before frame_ is written, so that after a failed read a half-overwritten picture is
  // not returned as the earlier entry's.
  current_.reset();
  const std::span<uint8_t> pixels(frame_.data() + kInfoHeaderSize, frame_.size() - kInfoHeaderSize);
  if (layout_.bitCount == 24) {
    if (!ReadRows(index[entry], pixels)) return nullptr;
    if (layout_.topDown) {
      const std::size_t stride = layout_.sourceStride;
      const std::size_t rows = pixels.size() / stride;
      // Mirrors the rows in place, first with last and inwards; with 5 rows, 2 swaps are made and
      // the middle row stays.
      for (std::size_t row = 0; row < rows / 2; ++row) {
        std::swap_ranges(pixels.begin() + row * stride, pixels.begin() + (row + 1) * stride,
                         pixels.end() - (row + 1) * stride);
      }
    }
  } else {
    // source_ is filled first, since ConvertRows takes its input from there and not from the
    // chunk.
    if (!ReadSource(entry)) return nullptr;
    ConvertRows(pixels.data());
  }
  current_ = entry;
  return frame_.data();
}

bool DibFrameDecoder::ReadSource(std::size_t entry) {
  // Frame and NativeFrame share this buffer, so the second request for an entry finds its rows
  // already there.
  if (sourced_ == entry) return true;
  sourced_.reset();
  source_.resize(layout_.sourceStride * static_cast<std::size_t>(layout_.height));
  if (!ReadRows(reader_.Index(stream_)[entry], source_)) return false;
  sourced_ = entry;
  return true;
}

// Fills native_ with pointers into source_ or unpacked_ and returns its address. The result
// therefore holds only until another entry is read or this method is called again; a caller that
// needs it longer must copy the samples.
const AviNativeFrame* DibFrameDecoder::NativeFrame(std::size_t entry) {
  if (!layout_.native || entry >= reader_.Index(stream_).size()) return nullptr;
  if (!ReadSource(entry)) return nullptr;
  const auto rows = static_cast<std::size_t>(layout_.height);
  native_.form = *layout_.native;
  native_.width = layout_.width;
  native_.height = layout_.height;
  const auto stride = static_cast<std::ptrdiff_t>(layout_.sourceStride);
  native_.planes[0] = source_.data();
  native_.strides[0] = stride;
  if (layout_.fourCc && layout_.fourCc->rows == FourCcRows::kBayer && layout_.fourCc->packed) {
    // Unpacked into words, as the unpacked codes hold them.
    const FourCcFormat& format = *layout_.fourCc;
    // One 16-bit word a sample without row padding, so a row of 5 samples takes 10 bytes.
    const std::size_t wordStride = 2 * static_cast<std::size_t>(layout_.width);
    unpacked_.resize(wordStride * rows);
    for (std::size_t row = 0; row < rows; ++row) {
      uint8_t* words = unpacked_.data() + row * wordStride;
      MosaicRowToRaw(source_.data() + row * layout_.sourceStride, layout_.width, format.bits,
                     format.packed, words);
      // MosaicRowToRaw's words have the opposite byte order to the one native samples need;
      // ConvertRows uses them unswapped.
      for (std::size_t x = 0; x < wordStride; x += 2) std::swap(words[x], words[x + 1]);
    }
    native_.planes[0] = unpacked_.data();
    native_.strides[0] = static_cast<std::ptrdiff_t>(wordStride);
  } else if (!layout_.topDown && rows > 0) {
    // A bottom-up bitmap: its top line is its last row.
    native_.planes[0] = source_.data() + (rows - 1) * layout_.sourceStride;
    // With 4 rows of 8 bytes the plane starts at byte 24 and steps by -8, giving the caller the
    // top line first without moving any data.
    native_.strides[0] = -stride;
  }
  return &native_;
}

// The chunk's rows in file order, completed with zero bytes.
bool DibFrameDecoder::ReadRows(const AviIndexEntry& entry, std::span<uint8_t> rows) {
  const std::size_t taken = std::min<std::size_t>(entry.size, rows.size());
  if (!reader_.ReadChunkData(entry, rows.first(taken), failure_)) return false;
  // A chunk of 1000 bytes for 1200 bytes of rows is recorded as {1000, 1200} and its last 200
  // bytes are zeroed. Without the fill they would still show the buffer's previous picture.
  lastShort_.reset();
  if (taken < rows.size()) lastShort_ = AviShortChunk{entry.size, rows.size()};
  std::fill(rows.begin() + taken, rows.end(), 0);
  return true;
}

namespace {

void FourCcRowToBgr(const FourCcFormat& format, const uint8_t* row, int32_t width, uint8_t* bgr) {
  switch (format.rows) {
    case FourCcRows::kYuv422:
      return PackedYuv422RowToBgr(row, width, format.layout, format.matrix, bgr);
    case FourCcRows::kY41p:
      return Y41pRowToBgr(row, width, format.matrix, bgr);
    case FourCcRows::kGrey16:
      return Grey16RowToBgr(row, width, format.shift, bgr);
    case FourCcRows::kBayer:
      // Demosaicing needs the neighbouring rows, so ConvertRows handles Bayer pictures whole and
      // does not call this for them.
      break;
  }
}

// The RAW picture type whose rows MosaicRowToRaw gives for a sample depth.
PictureType MosaicType(unsigned bits) {
  if (bits == 8) return PictureType::kRaw8;
  return bits == 10 ? PictureType::kRaw10 : PictureType::kRaw12;
}

}  // namespace

// Converts all of source_ into bottom-up BGR rows at `pixels`. ReadSource must have filled source_
// for the wanted entry; 24-bit streams do not come here, as Frame reads them directly.
void DibFrameDecoder::ConvertRows(uint8_t* pixels) {
  const std::size_t stride = Bitmap24Stride(layout_.width);
  const auto rows = static_cast<std::size_t>(layout_.height);
  if (layout_.fourCc && layout_.fourCc->rows == FourCcRows::kBayer) {
    const FourCcFormat& format = *layout_.fourCc;
    const PictureType type = MosaicType(format.bits);
    const auto rawStride = static_cast<std::size_t>(FrmRowBytes(type, layout_.width));
    // The unpacked mosaic is built in full before conversion, because the colours of a pixel are
    // worked out from the rows around it.
    mosaic_.resize(rawStride * rows);
    for (std::size_t row = 0; row < rows; ++row) {
      MosaicRowToRaw(source_.data() + row * layout_.sourceStride, layout_.width, format.bits,
                     format.packed, mosaic_.data() + row * rawStride);
    }
    // The mosaic's first row is the top line, the last row of the frame.
    DemosaicFrmPicture(type, {format.pattern, DemosaicMethod::kMalvar}, layout_.width,
                       layout_.height, mosaic_, {pixels, layout_.width, layout_.height, stride},
                       true, 0, rows);
    return;
  }
  for (std::size_t row = 0; row < rows; ++row) {
    const uint8_t* source = source_.data() + row * layout_.sourceStride;
    // A top-down source is turned over while it is converted: with 4 rows, source row 0 goes to
    // output row 3.
    uint8_t* bgr = pixels + (layout_.topDown ? rows - 1 - row : row) * stride;
    if (layout_.fourCc) {
      FourCcRowToBgr(*layout_.fourCc, source, layout_.width, bgr);
    } else if (layout_.bitCount <= 8) {
      PalettedRowToBgr(source, layout_.width, layout_.bitCount, layout_.table, bgr);
    } else {
      MaskedRowToBgr(source, layout_.width, layout_.bitCount, layout_.fields, bgr);
    }
  }
}
