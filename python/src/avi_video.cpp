/*
 * Opens an AVI file, picks its video stream and gives Python a sequence of frames that are decoded
 * on request. The constructor does all the opening and throws a TorvexError at the first step that
 * fails, so an existing AviVideo has a decoder. Indexing makes only a light AviVideoFrame that
 * shares the video; the decoding waits until its bgr() calls AviVideo::Frame. The single decoder
 * is shared by all frames of a video, and a mutex guards it while the GIL is released.
 */
#include "python/src/avi_video.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <variant>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "convert/avi_handles.h"
#include "convert/avi_info.h"
#include "convert/video_stream_choice.h"
#include "frame/bitmap24.h"
#include "platform/avi/dib_format.h"
#include "python/src/errors.h"

namespace py = pybind11;

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& message,
                         const AviFailure& failure) {
  throw TorvexError(TorvexError::Kind::kRead, message, path, failure.reason, failure.systemError);
}

}  // namespace

// The chosen video stream of an AVI file with its frame decoder; one frame
// is decoded at a time.
class AviVideo {
 public:
  explicit AviVideo(std::string path) : path_(std::move(path)) {
    // The facts come from a read of their own, before the AVI services open the file; Stream()
    // later looks up the chosen stream in them.
    auto read = ReadAviInfo(path_);
    if (auto* reason = std::get_if<std::string>(&read)) {
      throw TorvexError(TorvexError::Kind::kRead, "cannot read the AVI file", path_, *reason);
    }
    info_ = std::get<AviInfo>(std::move(read));
    PAVIFILE file = nullptr;
    AviFailure failure;
    if (AVIFileOpenA(&file, path_.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr, &failure) !=
        AVIERR_OK) {
      Refuse(path_, "cannot open the AVI file", failure);
    }
    // From here the handle owns the file, so the throws below close it while the constructor
    // unwinds.
    file_.reset(file);
    AVIFILEINFOA fileInfo{};
    if (AVIFileInfoA(file_.get(), &fileInfo, sizeof fileInfo) != AVIERR_OK) {
      Refuse(path_, "cannot read the AVI file's header", AviFileFailure(file_.get()));
    }
    VideoStreamChoice choice = ChooseVideoStream(file_.get(), fileInfo.dwStreams);
    if (choice.failure) {
      // A choice can fail without a cause of its own; the exception then still gets one.
      if (choice.reason.reason.empty()) choice.reason.reason = "no video stream";
      Refuse(path_, "no video stream to read", choice.reason);
    }
    stream_ = std::move(choice.stream);
    streamIndex_ = choice.index;
    decoder_.reset(AVIStreamGetFrameOpen(stream_.get(), nullptr));
    if (!decoder_) Refuse(path_, "the frames cannot be read", AviStreamFailure(stream_.get()));
    start_ = AVIStreamStart(stream_.get());
    length_ = AVIStreamLength(stream_.get());
  }

  const std::string& Path() const { return path_; }
  const AviInfo& Info() const { return info_; }
  uint32_t StreamIndex() const { return streamIndex_; }
  int64_t Start() const { return start_; }
  int64_t Length() const { return length_; }

  // Frame `frame` (from 0), height x width x 3, top to bottom.
  py::array_t<uint8_t> Frame(int64_t frame) {
    py::array_t<uint8_t> picture;
    // The lock outlives the block below: `dib` points into memory of the decoder, which the next
    // decoded frame may overwrite, so the mutex is held until the rows are copied.
    std::unique_lock lock(mutex_, std::defer_lock);
    const uint8_t* dib = nullptr;
    {
      py::gil_scoped_release release;
      // The mutex is taken only after the GIL is released. A thread that waited here with the GIL
      // would block the holder, which needs the GIL again to build the array.
      lock.lock();
      // `frame` counts from 0 but the stream may begin elsewhere: with a start of 5, frame 0 is
      // position 5.
      dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder_.get(), start_ + frame));
    }
    if (dib == nullptr) {
      // This is a reference to the decoder's failure, read while the mutex still keeps other
      // threads from the decoder.
      const AviFailure& failure = AviFrameFailure(decoder_.get());
      throw TorvexError(TorvexError::Kind::kRead,
                        "frame " + std::to_string(start_ + frame) + " cannot be read", path_,
                        failure.reason, failure.systemError);
    }
    BITMAPINFOHEADER format;
    // Copied out, since the decoder's bytes are only a byte pointer here and need not be read in
    // place as a struct.
    std::memcpy(&format, dib, sizeof format);
    const int32_t width = format.biWidth;
    const int32_t height = format.biHeight;
    picture = py::array_t<uint8_t>(
        {static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
    uint8_t* out = picture.mutable_data();
    {
      py::gil_scoped_release release;
      // The bitmap is bottom-up: its last row is the top line.
      const std::size_t stride = Bitmap24Stride(width);
      // DIB rows are padded to a multiple of 4 bytes and the array's are not: a width of 3 gives 9
      // bytes to copy from each 12-byte row.
      const std::size_t row = static_cast<std::size_t>(width) * 3;
      const uint8_t* rows = dib + format.biSize;
      for (int32_t r = 0; r < height; ++r) {
        // With a height of 480, output row 0 comes from bitmap row 479 and output row 479 from
        // bitmap row 0.
        std::memcpy(out + static_cast<std::size_t>(r) * row,
                    rows + static_cast<std::size_t>(height - 1 - r) * stride, row);
      }
    }
    return picture;
  }

 private:
  std::string path_;
  AviInfo info_;
  // The order of these three matters: members are destroyed in reverse, so the decoder goes before
  // its stream and the stream before its file.
  AviFileHandle file_;
  AviStreamHandle stream_;
  AviFrameDecoderHandle decoder_;
  uint32_t streamIndex_ = 0;
  int64_t start_ = 0;
  int64_t length_ = 0;
  std::mutex mutex_;
};

namespace {

struct AviVideoFrame {
  // Keeps the video open for as long as Python holds one of its frames.
  std::shared_ptr<AviVideo> video;
  int64_t frame = 0;
};

py::object FrameAt(const std::shared_ptr<AviVideo>& video, py::ssize_t index) {
  const int64_t count = video->Length();
  // In a video of 10 frames -1 becomes 9, while -11 becomes -1 and is refused below.
  if (index < 0) index += count;
  // The class has no __iter__, so Python iterates by calling __getitem__ from 0 until this
  // IndexError ends the loop.
  if (index < 0 || index >= count) throw py::index_error("frame index out of range");
  return py::cast(AviVideoFrame{video, index});
}

const AviStreamInfo& Stream(const AviVideo& video) {
  return video.Info().streams[video.StreamIndex()];
}

}  // namespace

py::object OpenAviVideo(const std::string& path) {
  std::shared_ptr<AviVideo> video;
  {
    // An exception from the constructor destroys `release` on its way out, so the GIL is held
    // again when it is turned into a Python one.
    py::gil_scoped_release release;
    video = std::make_shared<AviVideo>(path);
  }
  return py::cast(video);
}

void RegisterAviVideo(py::module_& module) {
  py::class_<AviVideo, std::shared_ptr<AviVideo>>(module, "Video", R"doc(
The video stream of an AVI file that the converter takes (the one with the
lowest priority), any codec the converter reads: a sequence of VideoFrame
with len(), indexing, slices and iteration, and the stream's facts. Frames
are decoded one at a time, each call with the GIL released.
)doc")
      .def("__len__", [](const AviVideo& video) { return video.Length(); })
      .def("__getitem__", [](const std::shared_ptr<AviVideo>& video,
                             py::ssize_t index) { return FrameAt(video, index); })
      .def("__getitem__",
           [](const std::shared_ptr<AviVideo>& video, const py::slice& slice) {
             py::ssize_t start = 0, stop = 0, step = 0, length = 0;
             if (!slice.compute(static_cast<py::ssize_t>(video->Length()), &start, &stop, &step,
                                &length)) {
               // compute() has left a Python error set, for a step of 0 for instance; this
               // exception picks it up.
               throw py::error_already_set();
             }
             py::list frames;
             // For 10 frames, [::-3] gives start 9, step -3 and length 4: frames 9, 6, 3 and 0.
             for (py::ssize_t i = 0; i < length; ++i)
               frames.append(FrameAt(video, start + i * step));
             return frames;
           })
      .def_property_readonly("path", [](const AviVideo& v) { return py::bytes(v.Path()); })
      .def_property_readonly("stream", &AviVideo::StreamIndex, "Index of the stream in the file.")
      .def_property_readonly("start", &AviVideo::Start, "The stream's first position.")
      .def_property_readonly("codec", [](const AviVideo& v) { return Stream(v).codec; })
      .def_property_readonly("width", [](const AviVideo& v) { return Stream(v).width; })
      .def_property_readonly("height", [](const AviVideo& v) { return Stream(v).height; })
      .def_property_readonly("bit_count", [](const AviVideo& v) { return Stream(v).bitCount; })
      .def_property_readonly(
          "rate", [](const AviVideo& v) { return Stream(v).rate; }, "dwRate.")
      .def_property_readonly(
          "scale", [](const AviVideo& v) { return Stream(v).scale; }, "dwScale.")
      .def_property_readonly(
          "index_kind", [](const AviVideo& v) { return Stream(v).index; },
          "\"idx1\", \"OpenDML\" or \"scan\".");

  py::class_<AviVideoFrame>(module, "VideoFrame", "One frame of a Video.")
      .def_property_readonly("index", [](const AviVideoFrame& f) { return f.frame; })
      .def_property_readonly(
          "position", [](const AviVideoFrame& f) { return f.video->Start() + f.frame; },
          "The stream position, the frame number an FRM record of it gets.")
      .def(
          "bgr", [](const AviVideoFrame& f) { return f.video->Frame(f.frame); }, R"doc(
The frame as the AVI services deliver it to the converter: uint8 (H, W, 3),
blue, green, red, rows top to bottom as shown.
)doc");
}
