// libFuzzer target: hostile picture types, sizes and data against the
// decoder and the record walk. Any out-of-bounds access, a write into the
// row padding, or a 4:2:2 row decoded unlike the plain reference aborts.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/frm_decode_rows.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "tests/support/memory_record_source.h"

namespace {

constexpr std::size_t kParameterBytes = 8;
constexpr uint8_t kPadding = 0xA5;

int32_t Signed16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  MemoryRecordSource records(std::vector<uint8_t>(data, data + size), 1 + size % 41);
  CountFrmRecords(records);

  if (size < kParameterBytes) return 0;
  const int32_t type = static_cast<int8_t>(data[0]);
  const int32_t width = Signed16(data + 1);
  const int32_t height = Signed16(data + 3);
  const int32_t outWidth = 1 + data[5] % 64;
  const int32_t outHeight = 1 + data[6] % 64;
  const bool flip = data[7] & 1;
  // The picture in a buffer of its own exact size.
  const std::vector<uint8_t> picture(data + kParameterBytes, data + size);

  const std::size_t stride = Bitmap24Stride(outWidth);
  std::vector<uint8_t> pixels(stride * static_cast<std::size_t>(outHeight), kPadding);
  DecodeFrmPicture(type, width, height, picture, {pixels.data(), outWidth, outHeight, stride},
                   flip);
  for (int32_t r = 0; r < outHeight; ++r) {
    for (std::size_t i = 3 * static_cast<std::size_t>(outWidth); i < stride; ++i) {
      if (pixels[static_cast<std::size_t>(r) * stride + i] != kPadding) std::abort();
    }
  }

  // The same bytes as one row through the fastest 4:2:2 decoder and the plain one.
  const auto order = static_cast<Yuv422Order>((data[7] >> 1) & 3);
  const std::size_t rowWidth = 1 + static_cast<uint16_t>(width) % 1024;
  std::vector<uint8_t> fast(3 * rowWidth);
  std::vector<uint8_t> plain(3 * rowWidth);
  DecodeYuv422Row(order, picture, fast.data(), rowWidth);
  DecodeYuv422RowPlain(order, picture, plain.data(), rowWidth);
  if (fast != plain) std::abort();
  return 0;
}
