#include "tools/torvex-convert/file_info.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "convert/file_kind.h"
#include "frame/picture_type.h"
#include "convert/avi_info.h"
#include "convert/frm_info.h"
#include "convert/run_texts.h"
#include "tools/torvex-convert/json_text.h"
#include "tools/torvex-convert/shown_name.h"
#include "tools/torvex-convert/user_language.h"
#include "tools/torvex-convert/utf8_text.h"

namespace {

// Columns a terminal gives `text`: two for every character outside ASCII
// (the Japanese labels), one for the rest.
std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) ++width;
    if (byte >= 0xC0) width += 2;
  }
  return width;
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t shown = DisplayWidth(text);
  return text + std::string(width > shown ? width - shown : 0, ' ');
}

std::string TypeName(int32_t code) {
  const auto name = PictureTypeName(code);
  return name ? std::string(*name) : "不明 (" + std::to_string(code) + ")";
}

std::string GapText(const FrmInfo::Gap& gap) {
  if (gap.missing == 1) return std::to_string(gap.first);
  return std::to_string(gap.first) + "-" + std::to_string(gap.first + gap.missing - 1);
}

template <typename Map, typename Name>
std::string CountsText(const Map& counts, Name name) {
  std::string text;
  for (const auto& [key, count] : counts) {
    text += (text.empty() ? "" : "、") + name(key) + " ×" + std::to_string(count);
  }
  return text.empty() ? "-" : text;
}

std::string SizeText(const std::pair<int32_t, int32_t>& size) {
  return std::to_string(size.first) + "x" + std::to_string(size.second);
}

void PrintFrmText(const std::string& path, const FrmInfo& info) {
  std::printf("%s  FRM  %llu バイト\n", ShownName(path).c_str(),
              static_cast<unsigned long long>(info.fileBytes));
  const auto line = [](const std::string& label, const std::string& value) {
    std::printf("  %s%s\n", Padded(label, 14).c_str(), value.c_str());
  };
  const uint32_t records = info.wholeRecords + info.cutShortRecords + info.recordsWithoutData;
  line("レコード", std::to_string(records) + " (完全 " + std::to_string(info.wholeRecords) +
                       "、末尾で途切れ " + std::to_string(info.cutShortRecords) + "、データなし " +
                       std::to_string(info.recordsWithoutData) + ")");
  line("サイズ", CountsText(info.sizes, SizeText));
  line("タイプ", CountsText(info.types, TypeName));
  line("ビット深度",
       CountsText(info.bitDepths, [](int16_t depth) { return std::to_string(depth); }));
  std::string numbers = "-";
  if (info.firstFrame) {
    numbers = std::to_string(*info.firstFrame) + " - " + std::to_string(*info.lastFrame);
    int64_t missing = 0;
    std::string gaps;
    for (const FrmInfo::Gap& gap : info.gaps) {
      missing += gap.missing;
      gaps += (gaps.empty() ? "" : "、") + GapText(gap);
    }
    numbers +=
        info.gaps.empty() ? "、欠けなし" : "、欠け " + std::to_string(missing) + " (" + gaps + ")";
    if (info.backwardSteps > 0) {
      numbers += "、逆戻り " + std::to_string(info.backwardSteps);
    }
  }
  line("フレーム番号", numbers);
  line("末尾の余り", std::to_string(info.bytesAfterLastRecord) + " バイト");
}

// Width x height, and "top-down" for a bitmap whose rows run from the top.
std::string VideoSizeText(const AviStreamInfo& stream) {
  const int64_t height = stream.height;
  return std::to_string(stream.width) + "x" + std::to_string(height < 0 ? -height : height) +
         (height < 0 ? " top-down" : "");
}

std::string RateText(const AviStreamInfo& stream) {
  std::string text = std::to_string(stream.rate) + "/" + std::to_string(stream.scale);
  if (stream.scale != 0 && stream.type == "vids") {
    char fps[32];
    std::snprintf(fps, sizeof fps, " (%.3f fps)", static_cast<double>(stream.rate) / stream.scale);
    text += fps;
  }
  return text;
}

void PrintAviText(const std::string& path, const AviInfo& info) {
  std::printf("%s  AVI  %llu バイト\n", ShownName(path).c_str(),
              static_cast<unsigned long long>(info.fileBytes));
  std::vector<std::vector<std::string>> rows = {{"#", "種類", "コーデック", "サイズ", "ビット",
                                                 "レート", "フレーム", "時間", "インデックス"}};
  for (std::size_t i = 0; i < info.streams.size(); ++i) {
    const AviStreamInfo& stream = info.streams[i];
    const bool video = stream.type == "vids";
    std::string seconds = "-";
    if (const auto duration = StreamSeconds(stream)) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f 秒", *duration);
      seconds = text;
    }
    rows.push_back(
        {std::to_string(i), stream.type, stream.codec,
         video ? VideoSizeText(stream) : "-",
         video ? std::to_string(stream.bitCount) : "-", RateText(stream),
         std::to_string(stream.frames), seconds, stream.index});
  }
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  for (const auto& row : rows) {
    std::string text = "  ";
    for (std::size_t c = 0; c < row.size(); ++c) {
      text += (c > 0 ? "  " : "") + (c + 1 < row.size() ? Padded(row[c], widths[c]) : row[c]);
    }
    std::printf("%s\n", text.c_str());
  }
  if (!info.convertedStream) {
    std::printf("  変換: できません (%s)\n", info.reason.c_str());
  } else if (info.convertible) {
    std::printf("  変換: ストリーム %zu を変換できます\n", *info.convertedStream);
  } else {
    std::printf("  変換: ストリーム %zu は変換できません (%s)\n", *info.convertedStream,
                info.reason.c_str());
  }
}

template <typename Map, typename Entry>
std::string JsonList(const Map& counts, Entry entry) {
  std::string json = "[";
  for (const auto& [key, count] : counts) {
    json += (json.size() > 1 ? "," : "") + std::string("{") + entry(key) +
            ",\"count\":" + std::to_string(count) + "}";
  }
  return json + "]";
}

std::string OptionalNumber(const std::optional<int32_t>& value) {
  return value ? std::to_string(*value) : "null";
}

std::string FrmJson(const FrmInfo& info) {
  std::string json = "\"kind\":\"frm\",\"bytes\":" + std::to_string(info.fileBytes);
  json += ",\"records\":{\"whole\":" + std::to_string(info.wholeRecords) +
          ",\"cut_short\":" + std::to_string(info.cutShortRecords) +
          ",\"without_data\":" + std::to_string(info.recordsWithoutData) + "}";
  json += ",\"sizes\":" + JsonList(info.sizes, [](const std::pair<int32_t, int32_t>& size) {
            return "\"width\":" + std::to_string(size.first) +
                   ",\"height\":" + std::to_string(size.second);
          });
  json += ",\"types\":" + JsonList(info.types, [](int32_t code) {
            const auto name = PictureTypeName(code);
            return "\"code\":" + std::to_string(code) +
                   ",\"name\":" + (name ? JsonString(*name) : "null");
          });
  json += ",\"bit_depths\":" + JsonList(info.bitDepths, [](int16_t depth) {
            return "\"bit_depth\":" + std::to_string(depth);
          });
  std::string gaps = "[";
  for (const FrmInfo::Gap& gap : info.gaps) {
    gaps += (gaps.size() > 1 ? "," : "") + std::string("{\"first\":") + std::to_string(gap.first) +
            ",\"missing\":" + std::to_string(gap.missing) + "}";
  }
  json += ",\"frame_numbers\":{\"first\":" + OptionalNumber(info.firstFrame) +
          ",\"last\":" + OptionalNumber(info.lastFrame) + ",\"gaps\":" + gaps +
          "],\"backward_steps\":" + std::to_string(info.backwardSteps) + "}";
  json += ",\"bytes_after_last_record\":" + std::to_string(info.bytesAfterLastRecord);
  return json;
}

std::string AviJson(const AviInfo& info) {
  std::string json =
      "\"kind\":\"avi\",\"bytes\":" + std::to_string(info.fileBytes) + ",\"streams\":[";
  for (std::size_t i = 0; i < info.streams.size(); ++i) {
    const AviStreamInfo& stream = info.streams[i];
    const std::optional<double> seconds = StreamSeconds(stream);
    json += (i > 0 ? "," : "") + std::string("{\"index\":") + std::to_string(i) +
            ",\"type\":" + JsonString(stream.type) + ",\"codec\":" + JsonString(stream.codec) +
            ",\"width\":" + std::to_string(stream.width) +
            ",\"height\":" + std::to_string(std::abs(static_cast<int64_t>(stream.height))) +
            ",\"top_down\":" + (stream.height < 0 ? "true" : "false") +
            ",\"bit_count\":" + std::to_string(stream.bitCount) +
            ",\"rate\":" + std::to_string(stream.rate) +
            ",\"scale\":" + std::to_string(stream.scale) +
            ",\"frames\":" + std::to_string(stream.frames) +
            ",\"seconds\":" + (seconds ? JsonNumber(*seconds) : "null") +
            ",\"index_kind\":" + JsonString(stream.index) + "}";
  }
  json += "],\"converted_stream\":" +
          (info.convertedStream ? std::to_string(*info.convertedStream) : "null");
  json += std::string(",\"convertible\":") + (info.convertible ? "true" : "false");
  json += ",\"reason\":" + (info.convertible ? "null" : JsonString(info.reason));
  return json;
}

}  // namespace

int PrintFileInfo(const InfoRequest& request) {
  bool allRead = true;
  std::vector<std::string> entries;
  for (const std::string& path : request.files) {
    const FileKind kind = FileKindOfPath(path);
    std::string error;
    std::string json;
    if (kind == kFileKindFrm) {
      auto read = ReadFrmInfo(path);
      auto* info = std::get_if<FrmInfo>(&read);
      // Bytes without one record header are no capture; an empty file is
      // one of no records.
      if (info != nullptr && info->fileBytes > 0 &&
          info->wholeRecords + info->cutShortRecords + info->recordsWithoutData == 0) {
        error = Format(Localized(RunText::kNoWholeRecord), {std::to_string(info->fileBytes)});
      } else if (info != nullptr) {
        if (request.json)
          json = FrmJson(*info);
        else
          PrintFrmText(path, *info);
      } else {
        error = std::get<std::string>(read);
      }
    } else if (kind == kFileKindAvi) {
      auto read = ReadAviInfo(path);
      if (auto* info = std::get_if<AviInfo>(&read)) {
        if (request.json)
          json = AviJson(*info);
        else
          PrintAviText(path, *info);
      } else {
        error = std::get<std::string>(read);
      }
    } else {
      error = Localized(RunText::kNoKindToRead);
    }
    if (!error.empty()) {
      allRead = false;
      std::fprintf(stderr, "torvex-convert: %s: %s\n", ShownName(path).c_str(), error.c_str());
      const std::string kindText = kind == kFileKindFrm   ? "\"frm\""
                                   : kind == kFileKindAvi ? "\"avi\""
                                                          : "null";
      json = "\"kind\":" + kindText + ",\"error\":" + JsonString(error);
    }
    if (request.json) {
      // The text of a name that is not UTF-8 has U+FFFD for its stray
      // bytes; its bytes keep it apart from other such names.
      const std::string bytes = IsUtf8(path) ? "" : ",\"path_bytes\":\"" + Base64(path) + "\"";
      entries.push_back("{\"path\":" + JsonString(path) + bytes + "," + json + "}");
    }
  }
  if (request.json) {
    std::string document = "{\"files\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) document += (i > 0 ? "," : "") + entries[i];
    std::printf("%s]}\n", document.c_str());
  }
  std::fflush(stdout);
  return allRead ? 0 : 1;
}
