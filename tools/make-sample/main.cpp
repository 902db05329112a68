// torvex-make-sample: writes a small FRM capture (colour bars and a moving
// grey ramp) in any of the eleven picture types.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "frame/picture_type.h"
#include "tools/make-sample/sample_frame.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: torvex-make-sample [--type TYPE] [--size WxH] [--frames N] OUTPUT.frm\n"
    "Writes an FRM capture of colour bars over a moving grey ramp.\n"
    "  --type TYPE   UYVY-8 (default), RGB-565, RAW-8, YUY2-8, YVYU-8, VYUY-8,\n"
    "                RAW-10, RAW-12, UYVY-16, VYUY-16, YUY2-16, or the code 0..10\n"
    "  --size WxH    picture size in pixels (default 320x240)\n"
    "  --frames N    number of frames (default 30)\n";

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<PictureType> ParseType(std::string_view text) {
  for (int32_t code = 0; code <= 10; ++code) {
    const auto name = PictureTypeName(code);
    if (name && name->size() == text.size() &&
        strncasecmp(name->data(), text.data(), text.size()) == 0) {
      return static_cast<PictureType>(code);
    }
  }
  const auto code = ParseNumber<int32_t>(text);
  if (code && PictureTypeName(*code)) return static_cast<PictureType>(*code);
  return std::nullopt;
}

struct Options {
  PictureType type = PictureType::kUyvy8;
  int32_t width = 320;
  int32_t height = 240;
  int32_t frames = 30;
  std::string output;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--type" && hasValue) {
      const auto type = ParseType(argv[++i]);
      if (!type) return std::nullopt;
      options.type = *type;
    } else if (arg == "--size" && hasValue) {
      const std::string_view size = argv[++i];
      const auto cross = size.find('x');
      if (cross == std::string_view::npos) return std::nullopt;
      const auto width = ParseNumber<int32_t>(size.substr(0, cross));
      const auto height = ParseNumber<int32_t>(size.substr(cross + 1));
      if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
      options.width = *width;
      options.height = *height;
    } else if (arg == "--frames" && hasValue) {
      const auto frames = ParseNumber<int32_t>(argv[++i]);
      if (!frames || *frames < 0) return std::nullopt;
      options.frames = *frames;
    } else if (!arg.empty() && arg[0] != '-' && options.output.empty()) {
      options.output = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.output.empty()) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  const auto sizing = SizeFrmRecord(options->type, options->width, options->height);
  if (sizing->dataSize > UINT32_MAX) {
    std::cerr << "torvex-make-sample: picture too large for an FRM record\n";
    return 2;
  }

  std::ofstream out(options->output, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "torvex-make-sample: cannot create " << options->output << ": "
              << std::strerror(errno) << '\n';
    return 1;
  }
  const std::size_t stride = Bitmap24Stride(options->width);
  std::vector<uint8_t> pattern(stride * static_cast<std::size_t>(options->height));
  const Bitmap24View patternView{pattern.data(), options->width, options->height, stride};
  std::vector<uint8_t> record(static_cast<std::size_t>(sizing->dataSize));
  for (int32_t frame = 0; frame < options->frames; ++frame) {
    FrmFrameHeader header;
    header.width = options->width;
    header.height = options->height;
    header.bitDepth = sizing->bitDepth;
    header.frameNumber = frame;
    header.dataSize = static_cast<uint32_t>(sizing->dataSize);
    header.pictureType = static_cast<int32_t>(options->type);
    EncodeSampleFrame(options->type, patternView, frame, record);
    const auto headerBytes = SerializeFrmHeader(header);
    out.write(reinterpret_cast<const char*>(headerBytes.data()), headerBytes.size());
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
  }
  out.close();
  if (!out) {
    std::cerr << "torvex-make-sample: cannot write " << options->output << '\n';
    return 1;
  }
  return 0;
}
