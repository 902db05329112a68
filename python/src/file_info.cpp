/*
 * Builds the dictionary that describes one FRM or AVI file. FileInfo picks the reader by the
 * file's name, runs it without the GIL, and then, with the GIL held, turns the facts into Python
 * objects through FrmDict or AviDict. A reader gives either the facts or a text saying why it
 * failed, and that text becomes the cause of a ReadError.
 */
#include "python/src/file_info.h"

#include <cstdlib>
#include <variant>

#include "convert/avi_info.h"
#include "convert/file_kind.h"
#include "convert/frm_info.h"
#include "frame/picture_type.h"
#include "python/src/errors.h"

namespace py = pybind11;

namespace {

py::object Optional(const std::optional<int32_t>& value) {
  // The casts to py::object give both branches one type; a missing value becomes None, which stays
  // distinct from a real 0.
  return value ? py::object(py::int_(*value)) : py::none();
}

py::dict FrmDict(const FrmInfo& info) {
  py::dict entry;
  entry["kind"] = "frm";
  entry["bytes"] = info.fileBytes;
  py::dict records;
  records["whole"] = info.wholeRecords;
  records["cut_short"] = info.cutShortRecords;
  records["without_data"] = info.recordsWithoutData;
  entry["records"] = records;
  py::list sizes;
  for (const auto& [size, count] : info.sizes) {
    sizes.append(py::dict(py::arg("width") = size.first, py::arg("height") = size.second,
                          py::arg("count") = count));
  }
  entry["sizes"] = sizes;
  py::list types;
  for (const auto& [code, count] : info.types) {
    // Codes without a name are listed too, with None, so the counts still cover them.
    const std::optional<std::string_view> name = PictureTypeName(code);
    types.append(
        py::dict(py::arg("code") = code,
                 py::arg("name") = name ? py::object(py::str(std::string(*name))) : py::none(),
                 py::arg("count") = count));
  }
  entry["types"] = types;
  py::list depths;
  for (const auto& [depth, count] : info.bitDepths) {
    depths.append(py::dict(py::arg("bit_depth") = depth, py::arg("count") = count));
  }
  entry["bit_depths"] = depths;
  py::list gaps;
  for (const FrmInfo::Gap& gap : info.gaps) {
    // `first` is the first number missing and `missing` how many follow from there: first 6 with
    // missing 3 stands for 6, 7 and 8.
    gaps.append(py::dict(py::arg("first") = gap.first, py::arg("missing") = gap.missing));
  }
  py::dict numbers;
  numbers["first"] = Optional(info.firstFrame);
  numbers["last"] = Optional(info.lastFrame);
  numbers["gaps"] = gaps;
  numbers["backward_steps"] = info.backwardSteps;
  entry["frame_numbers"] = numbers;
  entry["bytes_after_last_record"] = info.bytesAfterLastRecord;
  return entry;
}

py::dict AviDict(const AviInfo& info) {
  py::dict entry;
  entry["kind"] = "avi";
  entry["bytes"] = info.fileBytes;
  py::list streams;
  for (std::size_t i = 0; i < info.streams.size(); ++i) {
    const AviStreamInfo& stream = info.streams[i];
    // Empty when no duration can be given, which becomes None below.
    const std::optional<double> seconds = StreamSeconds(stream);
    py::dict s;
    s["index"] = i;
    s["type"] = stream.type;
    s["codec"] = stream.codec;
    s["codec_name"] = stream.codecName.empty() ? py::object(py::none()) : py::object(py::str(stream.codecName));
    s["width"] = stream.width;
    // As the command line's JSON: the picture's height, and whether the rows
    // run from the top.
    s["height"] = std::abs(static_cast<int64_t>(stream.height));
    s["top_down"] = stream.height < 0;
    s["bit_count"] = stream.bitCount;
    s["rate"] = stream.rate;
    s["scale"] = stream.scale;
    s["frames"] = stream.frames;
    s["seconds"] = seconds ? py::object(py::float_(*seconds)) : py::none();
    s["index_kind"] = stream.index;
    streams.append(s);
  }
  entry["streams"] = streams;
  entry["converted_stream"] =
      info.convertedStream ? py::object(py::int_(*info.convertedStream)) : py::none();
  entry["convertible"] = info.convertible;
  // The reason explains a refusal, so a convertible file gives None.
  entry["reason"] = info.convertible ? py::none() : py::object(py::str(info.reason));
  return entry;
}

py::dict FileInfo(const std::string& path) {
  const FileKind kind = FileKindOfPath(path);
  // Both variants start out holding empty facts, not a failure. Only the one that belongs to
  // `kind` is filled, so the other must not be looked at below.
  std::variant<FrmInfo, std::string> frm;
  std::variant<AviInfo, std::string> avi;
  {
    // Only C++ values are touched in this block; the dictionaries have to wait until the GIL is
    // back.
    py::gil_scoped_release release;
    if (kind == kFileKindFrm) frm = ReadFrmInfo(path);
    if (kind == kFileKindAvi) avi = ReadAviInfo(path);
  }
  if (kind == kFileKindFrm) {
    if (auto* info = std::get_if<FrmInfo>(&frm)) return FrmDict(*info);
    throw TorvexError(TorvexError::Kind::kRead, "cannot read the FRM file", path,
                      std::get<std::string>(frm));
  }
  if (kind == kFileKindAvi) {
    if (auto* info = std::get_if<AviInfo>(&avi)) return AviDict(*info);
    throw TorvexError(TorvexError::Kind::kRead, "cannot read the AVI file", path,
                      std::get<std::string>(avi));
  }
  // The empty cause arrives in Python as None.
  throw TorvexError(TorvexError::Kind::kRead, "neither an FRM nor an AVI file name", path, {});
}

}  // namespace

void RegisterFileInfo(py::module_& module) { module.def("info", &FileInfo, py::arg("path")); }
