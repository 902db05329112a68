/*
 * Turns a Python iterable of arrays into consecutive FRM records, in a new file or after the
 * records of an existing one. For each array, Write picks a frame number, has Encode build the
 * data block in memory, derives the header from the same sizing and writes header, then data.
 * Problems with an array's shape or number surface as Python exceptions before any byte of that
 * record is written, while file errors go through FailWrite. The GIL is dropped around file access
 * and BGR encoding, and held wherever Python objects are touched.
 */
#include "python/src/frm_writing.h"

#include <cstring>
#include <vector>

#include <pybind11/numpy.h>

#include "convert/frm_source_file.h"
#include "frame/bitmap24.h"
#include "frame/frm_picture_encode.h"
#include "frame/frm_record_walk.h"
#include "frame/yuv422_layout.h"
#include "platform/file/file.h"
#include "python/src/errors.h"
#include "python/src/picture_arguments.h"

namespace py = pybind11;

namespace {

// A positive OS error code supplies both the detail text and the number passed on; otherwise the
// exception's own text is used with code 0.
[[noreturn]] void FailWrite(const std::string& path, const std::string& message,
                            const CFileException& error) {
  const int system = error.m_lOsError > 0 ? static_cast<int>(error.m_lOsError) : 0;
  throw TorvexError(TorvexError::Kind::kWrite, message, path,
                    system != 0 ? std::strerror(system) : error.GetErrorMessage(), system);
}

// Types that Encode accepts as two-byte samples and stores high byte first.
bool IsWordType(PictureType type) {
  return type == PictureType::kRgb565 || type == PictureType::kRaw10 || type == PictureType::kRaw12;
}

// One record's data: the picture and the fill.
struct EncodedRecord {
  // Kept beside the data because Write builds the header from it, so both describe the same
  // picture size.
  FrmRecordSizing sizing;
  std::vector<uint8_t> data;
};

// The frame number after the last whole header of the FRM file `path`, 0
// when it holds none or does not exist.
int64_t NextFrameNumber(const std::string& path) {
  // Walks the file from its start, so the cost grows with its length. A file that cannot be opened
  // counts as empty and numbering starts at 0.
  CFile file;
  if (!file.Open(path, CFile::modeRead)) return 0;
  CFileRecordSource source(file);
  FrmRecordWalk walk(source);
  std::optional<int32_t> last;
  while (std::optional<FrmWalkedRecord> record = walk.Next()) {
    // A header piece carries no complete header, so a cut-off tail leaves the previous number in
    // place.
    if (record->kind != FrmWalkedRecord::Kind::kHeaderPiece) last = record->header.frameNumber;
  }
  // Widened before adding: after 2147483647 this gives 2147483648 without overflow, which Write's
  // range check then refuses.
  return last ? int64_t{*last} + 1 : 0;
}

// The array as a record of `type`: a BGR picture (uint8 H x W x 3, row 0 at
// the top) encoded as the converter encodes, or a picture in the type's own
// layout (what Record.raw gives) taken as it is.
EncodedRecord Encode(const py::array& frame, PictureType type, bool flip) {
  // The array's dtype and shape choose the path: three bytes per pixel means BGR, and the other
  // accepted shapes must match `type`. `flip` affects BGR input only; raw layouts are copied in
  // the row order given.
  const auto dims = frame.ndim();
  const bool bytes = frame.dtype().kind() == 'u' && frame.itemsize() == 1;
  const bool words = frame.dtype().kind() == 'u' && frame.itemsize() == 2;
  const auto height = dims >= 2 ? frame.shape(0) : 0;
  const auto width = dims >= 2 ? frame.shape(1) : 0;
  // Must come before the casts to int32_t below, which would otherwise cut large dimensions short.
  if (dims < 2 || height > INT32_MAX || width > INT32_MAX) {
    throw py::value_error("frames are arrays of H x W pixels");
  }
  const std::optional<FrmRecordSizing> sizing =
      SizeFrmRecord(type, static_cast<int32_t>(width), static_cast<int32_t>(height));
  EncodedRecord record{*sizing, std::vector<uint8_t>(sizing->dataSize)};
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  if (bytes && dims == 3 && frame.shape(2) == 3) {
    // The conversion makes sliced or strided input contiguous, so row 2 of a 5-pixel-wide array
    // starts at byte 2 * 5 * 3 = 30. It needs the GIL and therefore precedes the release.
    const py::array_t<uint8_t, py::array::c_style> pixels(frame);
    py::gil_scoped_release release;
    const std::size_t stride = Bitmap24Stride(static_cast<int32_t>(w));
    std::vector<uint8_t> bitmap(stride * h);
    // Copied row by row because a bitmap row takes `stride` bytes, which can be more than the w *
    // 3 of the array.
    for (std::size_t r = 0; r < h; ++r) {
      std::memcpy(bitmap.data() + r * stride, pixels.data() + r * w * 3, w * 3);
    }
    const ConstBitmap24View source{bitmap.data(), static_cast<int32_t>(w), static_cast<int32_t>(h),
                                   stride};
    // The array's first row is the top line: a bitmap shown upside down.
    EncodeFrmPicture(type, source, !flip, record.data);
    return record;
  }
  const bool pairs = Yuv422LayoutOf(type).has_value() && bytes && dims == 3 && frame.shape(2) == 2;
  const bool grey8 = type == PictureType::kRaw8 && bytes && dims == 2;
  const bool word = IsWordType(type) && words && dims == 2;
  if (!pairs && !grey8 && !word) {
    throw py::value_error("a frame is a BGR array (uint8 H x W x 3) or a " +
                          std::string(*PictureTypeName(static_cast<int32_t>(type))) +
                          " picture in the layout raw() gives");
  }
  // Two neighbouring pixels share one four-byte group: width 5 gives 10 bytes, two groups and a
  // half.
  if (pairs && w % 2 != 0) {
    throw py::value_error("a 4:2:2 picture of odd width lacks its last pair's second half");
  }
  const auto rowBytes = static_cast<std::size_t>(record.sizing.rowBytes);
  if (word) {
    // Converts by value, so sample 0x0123 is stored as bytes 01 23 whatever the byte order of the
    // host or the input array.
    const py::array big = frame.attr("astype")(">u2", py::arg("order") = "C");
    std::memcpy(record.data.data(), big.data(), rowBytes * h);
  } else {
    const py::array_t<uint8_t, py::array::c_style> packed(frame);
    std::memcpy(record.data.data(), packed.data(), rowBytes * h);
  }
  if (h > 0) WriteFrmFill(record.sizing, record.data);
  return record;
}

// Returns the number of records written by this call, not the total in the file. Records already
// written stay there when a later frame raises.
int64_t Write(const std::string& path, const py::iterable& frames, const py::object& typeArgument,
              const py::object& frameNumbers, bool flip, bool append) {
  const PictureType type = PictureTypeArgument(typeArgument);
  CFile file;
  CFileException error;
  unsigned flags = CFile::modeCreate | CFile::modeWrite;
  if (append) flags |= CFile::modeNoTruncate;
  py::iterator numbers;
  // Like the type check above, this precedes the opening, so an argument that is not iterable
  // raises before an existing file is truncated.
  if (!frameNumbers.is_none()) numbers = py::iter(frameNumbers);
  int64_t next = 0;
  bool opened = false;
  try {
    py::gil_scoped_release release;
    // Explicit numbers make the walk needless. If the last header holds 41, the first new record
    // gets 42.
    if (append && frameNumbers.is_none()) next = NextFrameNumber(path);
    opened = file.Open(path, flags, &error);
    // Writing would otherwise begin at offset 0, over the first record.
    if (opened && append) file.Seek(0, CFile::end);
  } catch (const CFileException& failure) {
    FailWrite(path, "cannot read the FRM file to append to", failure);
  }
  if (!opened) FailWrite(path, "cannot open the FRM file for writing", error);
  int64_t written = 0;
  for (const py::handle item : frames) {
    int64_t number = next++;
    if (!frameNumbers.is_none()) {
      // Surplus numbers are ignored, since the loop ends with the frames.
      if (numbers == py::iterator::sentinel())
        throw py::value_error("fewer frame numbers than frames");
      number = (*numbers).cast<int64_t>();
      ++numbers;
    }
    if (number < INT32_MIN || number > INT32_MAX) {
      throw py::value_error("frame number " + std::to_string(number) + " does not fit a record");
    }
    // Anything NumPy can convert passes here, but a nested list of ints becomes a signed array,
    // which Encode rejects for its dtype.
    const py::array frame = py::array::ensure(item);
    if (!frame) throw py::type_error("frames are NumPy arrays");
    EncodedRecord record = Encode(frame, type, flip);
    const std::optional<FrmFrameHeader> header =
        FrmHeaderOf(record.sizing, static_cast<int32_t>(number));
    // Tested before the first write, so a refused picture leaves the file ending on a whole
    // record.
    if (!header) {
      throw TorvexError(TorvexError::Kind::kWrite, "picture too large for an FRM record", path,
                        std::to_string(record.sizing.dataSize) + " data bytes");
    }
    try {
      py::gil_scoped_release release;
      const FrmHeaderBytes bytes = SerializeFrmHeader(*header);
      file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
      file.Write(record.data.data(), static_cast<uint32_t>(record.data.size()));
    } catch (const CFileException& failure) {
      // The index counts from 0 within this call and is unrelated to the frame number.
      FailWrite(path, "cannot write record " + std::to_string(written), failure);
    }
    ++written;
  }
  // Closed explicitly so that an error at this point reaches the caller instead of a count.
  try {
    file.Close();
  } catch (const CFileException& failure) {
    FailWrite(path, "cannot close the FRM file", failure);
  }
  return written;
}

}  // namespace

void RegisterFrmWriting(py::module_& module) {
  module.def("write", &Write, py::arg("path"), py::arg("frames"), py::arg("type") = "UYVY",
             py::arg("frame_numbers") = py::none(), py::arg("flip") = true,
             py::arg("append") = false);
}
