/*
 * Maps an FRM file into memory, finds its records once and serves them to Python as arrays.
 * FrmCapture walks the mapping through MappedRecordSource when it opens and keeps only the
 * records' places and headers. A FrmRecord is an index into that list together with a share in the
 * capture. RawArray gives views straight into the mapping, each holding its own share of it, while
 * BgrArray decodes into a new array. After construction a capture does not change, so its records
 * and views need no lock.
 */
#include "python/src/frm_capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "convert/frm_info.h"
#include "frame/bitmap24.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "frame/picture_type.h"
#include "frame/yuv422_layout.h"
#include "python/src/errors.h"
#include "python/src/picture_arguments.h"

namespace py = pybind11;

namespace {

// A private read-only mapping of a whole file as it was when opened.
class FileMapping {
 public:
  FileMapping(const uint8_t* bytes, uint64_t length) : bytes_(bytes), length_(length) {}
  // A copy would unmap the same pages a second time, so the mapping is shared through a shared_ptr
  // instead.
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping() {
    // An empty file has no mapping behind it, and munmap refuses a length of 0.
    if (length_ > 0) ::munmap(const_cast<uint8_t*>(bytes_), length_);
  }
  std::span<const uint8_t> Bytes() const { return {bytes_, length_}; }

 private:
  const uint8_t* bytes_;
  uint64_t length_;
};

std::shared_ptr<const FileMapping> MapFile(const std::string& path) {
  // Always throws. The return type is there only so that `return fail(...)` fits the function;
  // errno is read as the argument, before `closer` can change it by closing.
  const auto fail = [&](int error) -> std::shared_ptr<const FileMapping> {
    throw TorvexError(TorvexError::Kind::kRead, "cannot read the FRM file", path,
                      std::strerror(error), error);
  };
  // With O_NONBLOCK the open of a FIFO returns at once instead of waiting for a writer, and the
  // type test below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  // Closes the descriptor on each way out, the successful one included: a mapping stays valid
  // after its descriptor is closed.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(errno);
  // A directory gets the system's own error number; other things that are not regular files have
  // only a text, with a system error of 0.
  if (S_ISDIR(status.st_mode)) return fail(EISDIR);
  if (!S_ISREG(status.st_mode)) {
    throw TorvexError(TorvexError::Kind::kRead, "cannot read the FRM file", path,
                      "not a regular file");
  }
  const auto length = static_cast<uint64_t>(status.st_size);
  // mmap refuses a length of 0, but an empty file is a valid capture without records.
  if (length == 0) return std::make_shared<const FileMapping>(nullptr, 0);
  void* bytes = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (bytes == MAP_FAILED) return fail(errno);
  return std::make_shared<const FileMapping>(static_cast<const uint8_t*>(bytes), length);
}

// The record walk over the mapping.
class MappedRecordSource : public FrmRecordSource {
 public:
  explicit MappedRecordSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<uint8_t> into) override {
    // The position may lie beyond the end after a Skip, so it is clamped before the subtraction,
    // which would wrap round otherwise. With 100 bytes, a read of 40 at 90 gives 10, and one at
    // 130 gives 0.
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(
        into.size(), bytes_.size() - std::min<uint64_t>(position_, bytes_.size())));
    // The test also keeps the pointer from being formed when the position is past the end or the
    // file is empty.
    if (count > 0) std::memcpy(into.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  uint64_t Skip(uint64_t bytes) override {
    const uint64_t left = bytes_.size() - std::min<uint64_t>(position_, bytes_.size());
    // The position moves by the full amount even past the end, while the result tells how much was
    // really there: of 100 bytes, skipping 40 from 90 returns 10 and leaves the position at 130.
    position_ += bytes;
    return std::min(bytes, left);
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t position_ = 0;
};

// The picture types whose pixels are single 16-bit words, which RawArray shows as big-endian
// numbers.
bool IsWordType(int32_t code) { return code == 1 || code == 6 || code == 7; }

}  // namespace

// The records of one FRM file, walked once when it opens.
class FrmCapture {
 public:
  // `path_` is declared before `mapping_` and so is initialized first; MapFile relies on that,
  // because `path` has been moved from by then.
  explicit FrmCapture(std::string path) : path_(std::move(path)), mapping_(MapFile(path_)) {
    MappedRecordSource source(mapping_->Bytes());
    FrmRecordWalk walk(source);
    while (std::optional<FrmWalkedRecord> record = walk.Next()) {
      // A piece of a header can only be the end of the file. It is counted but not stored, so each
      // entry of `records_` has a complete header.
      if (record->kind == FrmWalkedRecord::Kind::kHeaderPiece) {
        trailingBytes_ = record->headerBytes;
        break;
      }
      records_.push_back(*record);
    }
    std::optional<int32_t> previous;
    for (const FrmWalkedRecord& record : records_) {
      const int32_t number = record.header.frameNumber;
      // Numbers 5 and then 9 give the gap (6, 3). A repeated or smaller number opens no gap but is
      // what the next record is compared with. The difference is taken in 64 bits, since two int32
      // values can lie further apart than an int32 holds.
      if (previous && int64_t{number} - *previous > 1) {
        gaps_.emplace_back(*previous + 1, int64_t{number} - *previous - 1);
      }
      previous = number;
    }
  }

  const std::string& Path() const { return path_; }
  uint64_t FileBytes() const { return mapping_->Bytes().size(); }
  uint64_t TrailingBytes() const { return trailingBytes_; }
  const std::vector<FrmWalkedRecord>& Records() const { return records_; }
  const std::vector<std::pair<int32_t, int64_t>>& Gaps() const { return gaps_; }
  const std::shared_ptr<const FileMapping>& Mapping() const { return mapping_; }

  // The data bytes of a record that the mapping holds.
  std::span<const uint8_t> Data(const FrmWalkedRecord& record) const {
    // The length is what the file holds, not what the header announces, so the span of a cut-short
    // record ends with the file.
    return mapping_->Bytes().subspan(record.offset + kFrmHeaderSize, record.dataHeld);
  }

 private:
  std::string path_;
  std::shared_ptr<const FileMapping> mapping_;
  // Filled by the constructor alone; an index kept in a FrmRecord therefore stays valid for the
  // capture's life.
  std::vector<FrmWalkedRecord> records_;
  std::vector<std::pair<int32_t, int64_t>> gaps_;  // first number missing, how many
  uint64_t trailingBytes_ = 0;
};

namespace {

// One record of a capture, which it keeps open.
struct FrmRecord {
  std::shared_ptr<const FrmCapture> capture;
  std::size_t index = 0;

  // `index` is not checked here; RecordAt makes these objects and has checked it.
  const FrmWalkedRecord& Walked() const { return capture->Records()[index]; }
  const FrmFrameHeader& Header() const { return Walked().header; }
};

py::object KindName(FrmWalkedRecord::Kind kind) {
  switch (kind) {
    case FrmWalkedRecord::Kind::kWhole:
      return py::str("whole");
    case FrmWalkedRecord::Kind::kCutShort:
      return py::str("cut_short");
    case FrmWalkedRecord::Kind::kWithoutData:
      return py::str("without_data");
    case FrmWalkedRecord::Kind::kHeaderPiece:
      // The constructor stores no such piece, so this case serves only to make the switch
      // complete.
      break;
  }
  return py::str("header_piece");
}

py::object TypeNameOf(int32_t code) {
  const std::optional<std::string_view> name = PictureTypeName(code);
  if (!name) return py::none();
  return py::str(std::string(*name));
}

// A read-only array over `data`, kept alive by the capture's mapping.
py::array MappedArray(const FrmRecord& record, const py::dtype& dtype,
                      std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides,
                      const uint8_t* data) {
  // The array needs an owner that Python can release. The capsule holds this heap-allocated share
  // of the mapping and deletes it with the last view, so a view may outlive both its Record and
  // its Capture.
  auto* keeper = new std::shared_ptr<const FileMapping>(record.capture->Mapping());
  py::capsule base(keeper, [](void* pointer) {
    delete static_cast<std::shared_ptr<const FileMapping>*>(pointer);
  });
  // Passing a base makes pybind11 refer to `data`; without one it would copy the bytes.
  py::array array(dtype, std::move(shape), std::move(strides), data, base);
  // The pages are mapped for reading only, so a write through the array would end the process;
  // NumPy now refuses it with an exception.
  array.attr("setflags")(py::arg("write") = false);
  return array;
}

py::array RawArray(const FrmRecord& record, bool native) {
  const FrmFrameHeader& header = record.Header();
  const std::span<const uint8_t> data = record.capture->Data(record.Walked());
  const int32_t code = header.pictureType;
  // The header's numbers are signed and come from the file; a negative width counts as 0, as NumPy
  // takes no negative dimension.
  const py::ssize_t width = std::max(header.width, 0);
  // Without a known type there is no row length to go by, so the bytes are given as one flat
  // array.
  if (!IsPictureType(code)) {
    return MappedArray(record, py::dtype::of<uint8_t>(), {static_cast<py::ssize_t>(data.size())},
                       {1}, data.data());
  }
  const uint64_t rowBytes = FrmRowBytes(static_cast<PictureType>(code), header.width);
  // Only whole rows that are really held are shown. With 640 bytes a row and 100000 bytes held
  // there are 156 rows, whatever larger height the header gives. The test for 0 guards the
  // division.
  const auto rows = static_cast<py::ssize_t>(
      header.height <= 0 || rowBytes == 0
          ? 0
          : std::min<uint64_t>(static_cast<uint64_t>(header.height), data.size() / rowBytes));
  const auto stride = static_cast<py::ssize_t>(rowBytes);
  if (Yuv422LayoutOf(static_cast<PictureType>(code))) {
    // The row stride comes from the layout, not from the width: a picture 3 pixels wide shows 6
    // bytes of each row and steps 8 to the next, passing over the unused half of the last pair.
    return MappedArray(record, py::dtype::of<uint8_t>(), {rows, width, 2}, {stride, 2, 1},
                       data.data());
  }
  if (IsWordType(code)) {
    py::array words =
        MappedArray(record, py::dtype(">u2"), {rows, width}, {stride, 2}, data.data());
    // astype copies, so this result is an ordinary writable array that no longer depends on the
    // mapping.
    if (native) return words.attr("astype")("=u2");
    return words;
  }
  return MappedArray(record, py::dtype::of<uint8_t>(), {rows, width}, {stride, 1}, data.data());
}

py::array BgrArray(const FrmRecord& record, bool flip, const py::object& asType,
                   const py::object& bayer) {
  const FrmFrameHeader& header = record.Header();
  // as_type replaces only the type; the size and the data remain those of the record.
  const int32_t code =
      asType.is_none() ? header.pictureType : static_cast<int32_t>(PictureTypeArgument(asType));
  const std::optional<Demosaicing> demosaicing = DemosaicingArgument(bayer);
  // Tested on the type in force, so as_type can make a record with an undefined code decodable,
  // and the other way round.
  if (!HasFrmDecoding(code)) {
    throw TorvexError(TorvexError::Kind::kRead,
                      "picture type " + std::to_string(code) + " has no decoding",
                      record.capture->Path(), "record " + std::to_string(record.index));
  }
  // An argument that does not fit the type is the caller's mistake and gives ValueError, where an
  // undecodable type gives ReadError.
  if (demosaicing && !IsMosaicType(static_cast<PictureType>(code))) {
    throw py::value_error("bayer= takes RAW-8, RAW-10 or RAW-12 pictures, not " +
                          std::string(*PictureTypeName(code)));
  }
  const int32_t width = std::max(header.width, 0);
  const int32_t height = std::max(header.height, 0);
  py::array_t<uint8_t> picture(
      {static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
  // The rows are packed, width * 3 bytes each, without the padding of a DIB row. The pointer is
  // fetched here because the array may be touched as a Python object only while the GIL is held.
  const Bitmap24View output{picture.mutable_data(), width, height,
                            static_cast<std::size_t>(width) * 3};
  const std::span<const uint8_t> data = record.capture->Data(record.Walked());
  {
    // Rows of the output top to bottom: a bitmap whose first row is shown
    // at the top, so the decoding's flip is the other way round.
    py::gil_scoped_release release;
    if (demosaicing) {
      // The last two arguments are the range of rows, here the whole picture.
      DemosaicFrmPicture(static_cast<PictureType>(code), *demosaicing, width, height, data, output,
                         !flip, 0, static_cast<std::size_t>(height));
    } else {
      DecodeFrmPicture(code, width, height, data, output, !flip);
    }
  }
  return picture;
}

py::object RecordAt(const std::shared_ptr<const FrmCapture>& capture, py::ssize_t index) {
  const auto count = static_cast<py::ssize_t>(capture->Records().size());
  // With 10 records -1 means the last one, 9; -11 becomes -1 and is refused. The IndexError is
  // also what ends a Python loop over the capture.
  if (index < 0) index += count;
  if (index < 0 || index >= count) throw py::index_error("record index out of range");
  // The record takes a share in the capture, so it stays usable after Python drops the Capture.
  return py::cast(FrmRecord{capture, static_cast<std::size_t>(index)});
}

}  // namespace

py::object OpenFrmCapture(const std::string& path) {
  std::shared_ptr<FrmCapture> capture;
  {
    // Mapping and walking a large file can take time, and neither uses Python objects, so other
    // threads may run meanwhile.
    py::gil_scoped_release release;
    capture = std::make_shared<FrmCapture>(path);
  }
  return py::cast(capture);
}

void RegisterFrmCapture(py::module_& module) {
  py::class_<FrmCapture, std::shared_ptr<FrmCapture>>(module, "Capture", R"doc(
The records of an FRM file, walked once when it opens, in file order.

A sequence: len(), indexing (negative indices too), slices (lists of
records) and iteration. A piece of a header behind the last record is no
record here; trailing_bytes counts its bytes. The file is mapped privately
and read only; the records' raw() arrays view that mapping.
)doc")
      .def("__len__", [](const FrmCapture& capture) { return capture.Records().size(); })
      .def("__getitem__", [](const std::shared_ptr<FrmCapture>& capture,
                             py::ssize_t index) { return RecordAt(capture, index); })
      .def("__getitem__",
           [](const std::shared_ptr<FrmCapture>& capture, const py::slice& slice) {
             py::ssize_t start = 0, stop = 0, step = 0, length = 0;
             // Clips the bounds to the number of records, so each index computed below is in
             // range. On failure the Python error is already set.
             if (!slice.compute(static_cast<py::ssize_t>(capture->Records().size()), &start, &stop,
                                &step, &length)) {
               throw py::error_already_set();
             }
             py::list records;
             // Counting by `length` works for either direction: of 10 records, [8:2:-2] gives
             // start 8 and length 3, so 8, 6 and 4.
             for (py::ssize_t i = 0; i < length; ++i)
               records.append(RecordAt(capture, start + i * step));
             return records;
           })
      .def_property_readonly(
          "path", [](const FrmCapture& capture) { return py::bytes(capture.Path()); },
          "The path as given, in the system's bytes.")
      .def_property_readonly("file_bytes", &FrmCapture::FileBytes,
                             "The file's length when it was opened.")
      .def_property_readonly("trailing_bytes", &FrmCapture::TrailingBytes,
                             "Bytes behind the last record, fewer than a header.")
      .def_property_readonly(
          "gaps", [](const FrmCapture& capture) { return capture.Gaps(); },
          "Frame numbers missing between records in file order: (first missing, count) pairs, "
          "as torvex-convert --info gives them.");

  py::class_<FrmRecord>(module, "Record", R"doc(
One record of a Capture: its header fields, its picture as raw() and bgr().
)doc")
      .def_property_readonly(
          "index", [](const FrmRecord& r) { return r.index; }, "Position in the capture, from 0.")
      .def_property_readonly(
          "offset", [](const FrmRecord& r) { return r.Walked().offset; },
          "Byte offset of the header in the file.")
      .def_property_readonly("width", [](const FrmRecord& r) { return r.Header().width; })
      .def_property_readonly("height", [](const FrmRecord& r) { return r.Header().height; })
      .def_property_readonly(
          "type", [](const FrmRecord& r) { return TypeNameOf(r.Header().pictureType); },
          "Picture type name (\"UYVY-8\", ...); None for an undefined code.")
      .def_property_readonly("type_code", [](const FrmRecord& r) { return r.Header().pictureType; })
      .def_property_readonly("bit_depth", [](const FrmRecord& r) { return r.Header().bitDepth; })
      .def_property_readonly("frame_number",
                             [](const FrmRecord& r) { return r.Header().frameNumber; })
      .def_property_readonly(
          "data_size", [](const FrmRecord& r) { return r.Header().dataSize; },
          "Bytes of picture data and fill the header announces.")
      .def_property_readonly(
          "data_held", [](const FrmRecord& r) { return r.Walked().dataHeld; },
          "Bytes of data the file holds (fewer than data_size when cut short).")
      .def_property_readonly(
          "reserved",
          [](const FrmRecord& r) {
            const FrmFrameHeader& h = r.Header();
            // Reads the header's fields as they were walked, so values that the decoding does not
            // use can still be examined.
            return py::make_tuple(h.reserved0, h.reserved1, h.reserved2[0], h.reserved2[1],
                                  h.reserved2[2]);
          },
          "The reserved fields in file order: the int16 at byte 10, the int32s at 12, 28, 32, 36.")
      .def_property_readonly(
          "kind", [](const FrmRecord& r) { return KindName(r.Walked().kind); },
          "\"whole\", \"cut_short\" (the file ends in its data) or "
          "\"without_data\" (data_size 0).")
      .def_property_readonly(
          "whole",
          [](const FrmRecord& r) { return r.Walked().kind != FrmWalkedRecord::Kind::kCutShort; },
          "False when the file ends inside the record's data.")
      .def("raw", &RawArray, py::arg("native") = false, R"doc(
The picture in its own layout, a read-only view of the file's mapping without
a copy:

- 4:2:2 types: uint8 (H, W, 2), each pixel's two bytes in file order (U Y0 V Y1
  of a UYVY pair are pixels x and x+1 as (U, Y0), (V, Y1)); rows are
  4*ceil(W/2) bytes apart, so an odd width gives a strided view;
- RAW-8: uint8 (H, W);
- RGB-565, RAW-10, RAW-12: big-endian '>u2' (H, W) in the file's own order;
  native=True gives a copy in the machine's order;
- a type code outside 0..10: the data bytes, uint8 (N,).

A cut-short record gives the whole rows it holds (fewer than H). The mapping
is private and was made at open: bytes another program writes later may or
may not show, and reading a view over pages of a file since cut shorter
raises SIGBUS, which ends the process; np.array(view) copies.
)doc")
      .def("bgr", &BgrArray, py::arg("flip") = true, py::arg("as_type") = py::none(),
           py::arg("bayer") = py::none(), R"doc(
The picture as the converter decodes it: uint8 (H, W, 3), blue, green, red,
rows top to bottom as the AVI shows them. With flip=True (the converter's
default) row 0 is the record's first row; with flip=False the record's first
row is the bottom one. as_type decodes as another picture type (a name or a
code), as --type does; bayer="RGGB" (or "BGGR", "GRBG", "GBRG", with
":bilinear" for the bilinear method) demosaics a RAW picture, its pattern
naming the colours of the record's first row. Bytes missing from a cut-short
record become black. The GIL is released while decoding.
)doc");
}
