// torvex-make-sample: writes a small FRM capture (colour bars and a moving
// grey ramp) in any of the eleven picture types.

#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/file_kind.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "frame/picture_type.h"
#include "res/version_info.h"
#include "tools/make-sample/sample_frame.h"
#include "tools/torvex-convert/shown_name.h"

namespace {

constexpr std::string_view kHelp =
    "使い方: torvex-make-sample [オプション] OUTPUT.frm\n"
    "カラーバーと動くグレーのランプの FRM キャプチャを書きます。\n"
    "\n"
    "  --type TYPE      ピクチャタイプ (大文字小文字を問わない): UYVY-8 (既定)\n"
    "                   RGB-565 RAW-8 YUY2-8 YVYU-8 VYUY-8 RAW-10 RAW-12\n"
    "                   UYVY-16 VYUY-16 YUY2-16、またはコード 0..10\n"
    "                   (UYVY と UYVY-8 のように -8 は省略できる)\n"
    "  --size WxH       画像の大きさ (ピクセル、既定: 320x240)\n"
    "  --frames N       フレーム数、1 以上 (既定: 30)\n"
    "  -h, --help       この説明を表示して終了する\n"
    "  --version        バージョンを表示して終了する\n"
    "  --               これ以降の引数はファイル名とする\n"
    "\n"
    "OUTPUT の名前は \".frm\" を含む FRM ファイル名であること。\n"
    "終了ステータス: 0 正常終了、1 書き込みエラー、2 使い方の誤り\n";

constexpr std::string_view kHint = "詳しくは torvex-make-sample --help を参照して下さい\n";

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<PictureType> ParseType(std::string_view text) {
  if (const std::optional<PictureType> type = PictureTypeFromName(text)) return type;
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
struct Help {};
struct Version {};
struct Refusal {
  std::string reason;
};

enum Option : int { kHelpOption = 'h', kVersion = 256, kType, kSize, kFrames };

std::variant<Options, Help, Version, Refusal> ParseOptions(int argc, char** argv) {
  static constexpr option kLongOptions[] = {
      {"help", no_argument, nullptr, kHelpOption},     {"version", no_argument, nullptr, kVersion},
      {"type", required_argument, nullptr, kType},     {"size", required_argument, nullptr, kSize},
      {"frames", required_argument, nullptr, kFrames}, {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
    if (c == -1) break;
    const std::string_view value = optarg != nullptr ? optarg : "";
    switch (c) {
      case kHelpOption:
        return Help{};
      case kVersion:
        return Version{};
      case kType: {
        const auto type = ParseType(value);
        if (!type) return Refusal{"不明なピクチャタイプです: " + std::string(value)};
        options.type = *type;
        break;
      }
      case kSize: {
        const auto cross = value.find('x');
        const auto width = ParseNumber<int32_t>(value.substr(0, cross));
        const auto height = cross == std::string_view::npos
                                ? std::nullopt
                                : ParseNumber<int32_t>(value.substr(cross + 1));
        if (!width || !height || *width <= 0 || *height <= 0) {
          return Refusal{"大きさは WxH (どちらも 1 以上の整数) で指定して下さい: " +
                         std::string(value)};
        }
        options.width = *width;
        options.height = *height;
        break;
      }
      case kFrames: {
        const auto frames = ParseNumber<int32_t>(value);
        if (!frames || *frames <= 0) {
          return Refusal{"フレーム数は 1 以上の整数で指定して下さい: " + std::string(value)};
        }
        options.frames = *frames;
        break;
      }
      case ':':
        return Refusal{std::string(argv[optind - 1]) + " に値がありません"};
      default:
        return Refusal{"不明なオプションです: " + std::string(argv[optind - 1])};
    }
  }
  if (optind == argc) return Refusal{"書き込む FRM ファイルを指定して下さい"};
  if (argc - optind > 1)
    return Refusal{"書き込むファイルは 1 つだけです: " + ShownName(argv[optind + 1])};
  options.output = argv[optind];
  if (FileKindOfPath(options.output) != kFileKindFrm) {
    return Refusal{"FRM ファイルの名前 (\".frm\" を含む) ではありません: " +
                   ShownName(options.output)};
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG, and the sample
  // is removed as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  const auto parsed = ParseOptions(argc, argv);
  if (std::holds_alternative<Help>(parsed)) {
    std::cout << kHelp;
    return 0;
  }
  if (std::holds_alternative<Version>(parsed)) {
    std::cout << "torvex-make-sample " << kVersionText << '\n';
    return 0;
  }
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
    std::cerr << "torvex-make-sample: " << refusal->reason << '\n' << kHint;
    return 2;
  }
  const auto options = &std::get<Options>(parsed);
  const auto sizing = SizeFrmRecord(options->type, options->width, options->height);
  std::optional<FrmFrameHeader> header = FrmHeaderOf(*sizing, 0);
  if (!header) {
    std::cerr << "torvex-make-sample: FRM レコードには大きすぎる画像です: " << options->width << "x"
              << options->height << '\n';
    return 2;
  }

  std::ofstream out(options->output, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "torvex-make-sample: " << ShownName(options->output) << ": "
              << std::strerror(errno) << '\n';
    return 1;
  }
  const std::size_t stride = Bitmap24Stride(options->width);
  std::vector<uint8_t> pattern(stride * static_cast<std::size_t>(options->height));
  const Bitmap24View patternView{pattern.data(), options->width, options->height, stride};
  std::vector<uint8_t> record(static_cast<std::size_t>(sizing->dataSize));
  errno = 0;
  for (int32_t frame = 0; frame < options->frames && out; ++frame) {
    header->frameNumber = frame;
    EncodeSampleFrame(options->type, patternView, frame, record);
    const auto headerBytes = SerializeFrmHeader(*header);
    out.write(reinterpret_cast<const char*>(headerBytes.data()), headerBytes.size());
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
  }
  out.close();
  if (!out) {
    // errno is still that of the write that failed; a sample cut short is
    // of no use, so none is left.
    const int error = errno;
    std::remove(options->output.c_str());
    std::cerr << "torvex-make-sample: " << ShownName(options->output) << ": "
              << (error != 0 ? std::strerror(error) : "書き込めませんでした") << '\n';
    return 1;
  }
  return 0;
}
