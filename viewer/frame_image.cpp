/*
 * Turns a loaded frame into a QImage or PNG bytes, scales thumbnails, and loads the first record
 * of an FRM file by its path. PngOf keeps the full depth of type 6 and 7 records that were not
 * demosaiced by reading their raw fields; otherwise it encodes what ImageOf makes of the decoded
 * bytes. The sBIT chunk is spliced into the finished PNG, so its length and CRC are built by hand.
 */
#include "viewer/frame_image.h"

#include <QBuffer>
#include <array>

#include "convert/frm_source_file.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "platform/file/file.h"
#include "viewer/pixel_readout.h"

namespace {

uint32_t Crc32(const char* data, std::size_t size) {
  // Holds the remainder of each byte value, computed once on first use, so the loop below needs
  // one lookup a byte instead of eight shifts.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian(QByteArray& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>(value >> shift));
}

// The PNG with an sBIT chunk of one significant-bits byte behind its IHDR.
QByteArray WithSignificantBits(const QByteArray& png, unsigned bits) {
  // The signature, then IHDR's length, type, 13 data bytes and CRC: 33 bytes. PNG requires sBIT to
  // come before the image data.
  constexpr qsizetype kAfterHeader = 8 + 4 + 4 + 13 + 4;
  QByteArray chunk;
  AppendBigEndian(chunk, 1);
  chunk.append("sBIT", 4);
  chunk.append(static_cast<char>(bits));
  // The CRC covers the type and the data, 4 + 1 bytes, but not the length in front of them.
  AppendBigEndian(chunk, Crc32(chunk.constData() + 4, 5));
  QByteArray result = png;
  result.insert(kAfterHeader, chunk);
  return result;
}

QByteArray Encoded(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

QImage ImageOf(const LoadedFrame& frame) {
  QImage image(frame.width, frame.height, QImage::Format_RGB888);
  // Stored rows run bottom line first in B, G, R order, so both the rows and the bytes of a pixel
  // are reversed.
  for (int32_t y = 0; y < frame.height; ++y) {
    const uint8_t* row =
        frame.bgr.data() + static_cast<std::size_t>(frame.height - 1 - y) * frame.stride;
    uchar* out = image.scanLine(y);
    for (int32_t x = 0; x < frame.width; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return image;
}

QByteArray PngOf(const LoadedFrame& frame) {
  if (!frame.frm || frame.demosaiced || (frame.type != 6 && frame.type != 7)) {
    return Encoded(ImageOf(frame));
  }
  const unsigned bits = frame.type == 6 ? 10 : 12;
  QImage image(frame.width, frame.height, QImage::Format_Grayscale16);
  const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
  for (int32_t y = 0; y < frame.height; ++y) {
    auto* out = reinterpret_cast<uint16_t*>(image.scanLine(y));
    const std::size_t start = static_cast<std::size_t>(frame.FileRow(y)) * rowBytes;
    for (int32_t x = 0; x < frame.width; ++x) {
      uint32_t value = 0;
      // Rows past the end of a record cut short stay 0, which is black.
      if (start < frame.raw.size()) {
        const std::vector<RawField> fields = RawFieldsOf(
            frame.type, frame.raw.data() + start, std::min(rowBytes, frame.raw.size() - start), x);
        if (!fields.empty()) value = fields[0].value;
      }
      // Repeats the top bits in the low ones so that full scale stays full: at 10 bits 1023
      // becomes 65472 | 63 = 65535, where the shift alone would stop at 65472.
      out[x] = static_cast<uint16_t>(value << (16 - bits) | value >> (2 * bits - 16));
    }
  }
  return WithSignificantBits(Encoded(image), bits);
}

QImage ThumbnailOf(const QImage& picture, int size) {
  if (picture.width() <= size && picture.height() <= size) return picture;
  return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

LoadedFrame LoadFirstFrmRecord(const std::string& path, uint64_t limit) {
  LoadedFrame frame;
  CFile file;
  CFileException error;
  // A failed open is reported through error, later failures by exception; both end up in the
  // frame's failure text.
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
    frame.failure = error.GetErrorMessage();
    return frame;
  }
  try {
    CFileRecordSource source(file);
    FrmRecordWalk walk(source);
    const std::optional<FrmWalkedRecord> walked = walk.NextHeader();
    if (!walked || walked->headerBytes < kFrmHeaderSize) {
      frame.failure = "no whole record";
      return frame;
    }
    IndexedRecord record{walked->offset, walked->header, walked->headerBytes, 0};
    // A file cut short holds less than its header declares: a dataSize of 4000 with 1000 bytes
    // behind the header gives 1000. The header check above keeps the subtraction from wrapping.
    record.held = std::min<uint64_t>(record.header.dataSize, file.GetLength() - kFrmHeaderSize);
    return LoadFrmRecord(file, 0, record, DecodeChoice{}, limit);
  } catch (const CFileException& failure) {
    frame.failure = failure.GetErrorMessage();
    return frame;
  }
}
