/*
 * Prints what is known of each FRM or AVI file, as text for a reader or as one JSON document.
 * PrintFileInfo picks the reader by the kind the path gives and passes the result to the matching
 * Print...Text or ...Json function. Text goes out file by file, while JSON entries are gathered
 * and printed together at the end. The JSON builders return bare members without outer braces,
 * because PrintFileInfo puts the path in front and closes the object. A file that fails is
 * reported on standard error and does not stop the rest.
 */
#include "tools/torvex-convert/file_info.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "convert/file_kind.h"
#include "frame/ascii_case.h"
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
  // Counts UTF-8 by its lead bytes: those from 0xC0 up open a character and add 2, while
  // continuation bytes, 0x80 to 0xBF, add nothing. A three-byte kana thus gives 2 + 0 + 0 = 2
  // columns, where size() would give 3.
  std::size_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) ++width;
    if (byte >= 0xC0) width += 2;
  }
  return width;
}

// Pads by columns, not bytes, which printf's own field width would count. Text already wider than
// `width` is left whole; the comparison also keeps the unsigned subtraction from wrapping to a
// huge count.
std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t shown = DisplayWidth(text);
  return text + std::string(width > shown ? width - shown : 0, ' ');
}

// A code without a name is shown by its number in the user's language, so records of unknown types
// still appear in the lists.
std::string TypeName(int32_t code) {
  const auto name = PictureTypeName(code);
  return name ? std::string(*name) : Format(Localized(RunText::kInfoUnknownType), {std::to_string(code)});
}

// The last missing number is first + missing - 1: a gap from 5 with 3 missing reads "5-7", and one
// with 1 missing just "5".
std::string GapText(const FrmInfo::Gap& gap) {
  if (gap.missing == 1) return std::to_string(gap.first);
  return std::to_string(gap.first) + "-" + std::to_string(gap.first + gap.missing - 1);
}

// Works on any map of counts; `name` turns a key into text and may be a function or a lambda. Two
// sizes come out as "640x480 ×3", the list separator, then "320x240 ×1". An empty map gives "-",
// so that the row never ends after its label.
template <typename Map, typename Name>
std::string CountsText(const Map& counts, Name name) {
  const std::string separator = Localized(RunText::kInfoListSeparator);
  std::string text;
  for (const auto& [key, count] : counts) {
    text += (text.empty() ? "" : separator) + name(key) + " ×" + std::to_string(count);
  }
  return text.empty() ? "-" : text;
}

// Takes the key of the sizes map, width first; the record table uses it too, so both show a size
// alike.
std::string SizeText(const std::pair<int32_t, int32_t>& size) {
  return std::to_string(size.first) + "x" + std::to_string(size.second);
}

std::string BytesText(uint64_t bytes) {
  return Format(Localized(RunText::kInfoBytes), {std::to_string(bytes)});
}

// Rows of cells in columns as wide as their widest cell, the first row the
// heads; the last column unpadded.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  // The first row sets the number of columns, so there must be at least one row and no later row
  // may have more cells than it.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  // A second pass, since no row can be laid out before the widest cell of each column is known.
  for (const auto& row : rows) {
    std::string text = "  ";
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Leaving the last cell unpadded keeps trailing blanks off the lines.
      text += (c > 0 ? "  " : "") + (c + 1 < row.size() ? Padded(row[c], widths[c]) : row[c]);
    }
    std::printf("%s\n", text.c_str());
  }
}

// Builds all values before printing any, because the label column is as wide as the longest label
// in the user's language.
void PrintFrmText(const std::string& path, const FrmInfo& info) {
  std::printf("%s  FRM  %s\n", ShownName(path).c_str(), BytesText(info.fileBytes).c_str());
  const std::string separator = Localized(RunText::kInfoListSeparator);
  // The three counts are separate groups of records, so their sum is the total shown before them.
  const uint32_t records = info.wholeRecords + info.cutShortRecords + info.recordsWithoutData;
  std::string numbers = "-";
  // The first and last frame are expected to be set together: testing the first alone guards the
  // reading of both. Without them the row stays "-".
  if (info.firstFrame) {
    numbers = std::to_string(*info.firstFrame) + " - " + std::to_string(*info.lastFrame);
    int64_t missing = 0;
    std::string gaps;
    for (const FrmInfo::Gap& gap : info.gaps) {
      // Adds up the missing frames over all gaps while listing them: gaps of 3 from 5 and 1 from
      // 12 give a total of 4 and the ranges 5-7 and 12.
      missing += gap.missing;
      gaps += (gaps.empty() ? "" : separator) + GapText(gap);
    }
    numbers += separator + (info.gaps.empty() ? Localized(RunText::kInfoNoGaps)
                                              : Format(Localized(RunText::kInfoGaps),
                                                       {std::to_string(missing), gaps}));
    // Mentioned only when there are any, unlike gaps, whose absence is stated in words.
    if (info.backwardSteps > 0) {
      numbers += separator + Format(Localized(RunText::kInfoBackwardSteps),
                                    {std::to_string(info.backwardSteps)});
    }
  }
  const std::pair<std::string, std::string> lines[] = {
      {Localized(RunText::kInfoRecords),
       Format(Localized(RunText::kInfoRecordCounts),
              {std::to_string(records), std::to_string(info.wholeRecords),
               std::to_string(info.cutShortRecords), std::to_string(info.recordsWithoutData)})},
      {Localized(RunText::kInfoSizes), CountsText(info.sizes, SizeText)},
      {Localized(RunText::kInfoTypes), CountsText(info.types, TypeName)},
      {Localized(RunText::kInfoBitDepths),
       CountsText(info.bitDepths, [](int16_t depth) { return std::to_string(depth); })},
      {Localized(RunText::kInfoFrameNumbers), numbers},
      {Localized(RunText::kInfoBytesAfterLastRecord), BytesText(info.bytesAfterLastRecord)},
  };
  // Measured in columns, so Japanese labels line up; the 2 added below is the space between the
  // longest label and its value.
  std::size_t width = 0;
  for (const auto& [label, value] : lines) width = std::max(width, DisplayWidth(label));
  for (const auto& [label, value] : lines) {
    std::printf("  %s%s\n", Padded(label, width + 2).c_str(), value.c_str());
  }
}

void PrintRecordsText(const std::vector<FrmRecordInfo>& records) {
  // The heads fix the column count for PrintTable, so a cell added to the rows below needs a head
  // here, in the same order.
  std::vector<std::vector<std::string>> rows = {
      {Localized(RunText::kInfoPosition), Localized(RunText::kInfoFrameNumber),
       Localized(RunText::kInfoPictureType), Localized(RunText::kInfoSize),
       Localized(RunText::kInfoPictureOffset), Localized(RunText::kInfoWhole), "MD5"}};
  for (const FrmRecordInfo& record : records) {
    // Size and type come from the record's own header, so they are shown even for a record that is
    // not whole.
    rows.push_back({std::to_string(record.position), std::to_string(record.header.frameNumber),
                    TypeName(record.header.pictureType),
                    SizeText({record.header.width, record.header.height}),
                    std::to_string(record.pictureOffset),
                    Localized(record.whole ? RunText::kInfoYes : RunText::kInfoNo),
                    record.md5.empty() ? "-" : record.md5});
  }
  PrintTable(rows);
}

// Width x height, and "top-down" for a bitmap whose rows run from the top.
std::string VideoSizeText(const AviStreamInfo& stream) {
  // Widened before the sign is turned, as the lowest 32-bit value has no positive counterpart in
  // 32 bits.
  const int64_t height = stream.height;
  return std::to_string(stream.width) + "x" + std::to_string(height < 0 ? -height : height) +
         (height < 0 ? " top-down" : "");
}

std::string RateText(const AviStreamInfo& stream) {
  std::string text = std::to_string(stream.rate) + "/" + std::to_string(stream.scale);
  // Frames per second make sense for video alone, and a scale of 0 would divide by zero. For
  // 30000/1001 the text becomes "30000/1001 (29.970 fps)"; other streams keep the bare fraction.
  if (stream.scale != 0 && stream.type == "vids") {
    char fps[32];
    std::snprintf(fps, sizeof fps, " (%.3f fps)", static_cast<double>(stream.rate) / stream.scale);
    text += fps;
  }
  return text;
}

// The stream's code, and libavcodec's name behind it where it says more.
std::string CodecText(const AviStreamInfo& stream) {
  if (stream.codecName.empty() || EqualIgnoringCase(stream.codecName, stream.codec)) {
    return stream.codec;
  }
  return stream.codec + " (" + stream.codecName + ")";
}

void PrintAviText(const std::string& path, const AviInfo& info) {
  std::printf("%s  AVI  %s\n", ShownName(path).c_str(), BytesText(info.fileBytes).c_str());
  // Nine heads for the nine cells of each stream row; both lists have to change together.
  std::vector<std::vector<std::string>> rows = {
      {"#", Localized(RunText::kInfoStreamType), Localized(RunText::kInfoCodec),
       Localized(RunText::kInfoSize), Localized(RunText::kInfoBits), Localized(RunText::kInfoRate),
       Localized(RunText::kInfoFrames), Localized(RunText::kInfoTime),
       Localized(RunText::kInfoIndex)}};
  for (std::size_t i = 0; i < info.streams.size(); ++i) {
    const AviStreamInfo& stream = info.streams[i];
    const bool video = stream.type == "vids";
    std::string seconds = "-";
    // A stream whose length in seconds cannot be given keeps "-" instead of a misleading 0.
    if (const auto duration = StreamSeconds(stream)) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", *duration);
      seconds = Format(Localized(RunText::kInfoSeconds), {text});
    }
    // Size and bit count belong to pictures, so other streams show "-" there.
    rows.push_back(
        {std::to_string(i), stream.type, CodecText(stream),
         video ? VideoSizeText(stream) : "-",
         video ? std::to_string(stream.bitCount) : "-", RateText(stream),
         std::to_string(stream.frames), seconds, stream.index});
  }
  PrintTable(rows);
  std::string conversion;
  // Three outcomes, and the order matters: the stream number may be read only after this test has
  // shown that there is one. `reason` explains the first and the last case.
  if (!info.convertedStream) {
    conversion = Format(Localized(RunText::kInfoNoConversion), {info.reason});
  } else if (info.convertible) {
    conversion =
        Format(Localized(RunText::kInfoStreamConverts), {std::to_string(*info.convertedStream)});
  } else {
    conversion = Format(Localized(RunText::kInfoStreamDoesNotConvert),
                        {std::to_string(*info.convertedStream), info.reason});
  }
  std::printf("  %s\n", conversion.c_str());
}

// The JSON counterpart of CountsText: `entry` gives the members that describe a key, and the count
// is added behind them. One size seen three times gives [{"width":640,"height":480,"count":3}],
// and an empty map gives [].
template <typename Map, typename Entry>
std::string JsonList(const Map& counts, Entry entry) {
  std::string json = "[";
  for (const auto& [key, count] : counts) {
    // The text starts as "[", so a length above 1 means an entry is already there and a comma is
    // due. The std::string makes the sum possible, as two character literals cannot be added.
    json += (json.size() > 1 ? "," : "") + std::string("{") + entry(key) +
            ",\"count\":" + std::to_string(count) + "}";
  }
  return json + "]";
}

// An absent value becomes the bare word null, which keeps the member present for programs that
// look it up.
std::string OptionalNumber(const std::optional<int32_t>& value) {
  return value ? std::to_string(*value) : "null";
}

// The member names are fixed English, not localized, so that scripts read the same output in every
// language.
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
            // The code is given in any case; a type without a name has null here, where the text
            // output writes a phrase for it.
            const auto name = PictureTypeName(code);
            return "\"code\":" + std::to_string(code) +
                   ",\"name\":" + (name ? JsonString(*name) : "null");
          });
  json += ",\"bit_depths\":" + JsonList(info.bitDepths, [](int16_t depth) {
            return "\"bit_depth\":" + std::to_string(depth);
          });
  // Left open here; the bracket is closed by the literal that follows `gaps` below.
  std::string gaps = "[";
  for (const FrmInfo::Gap& gap : info.gaps) {
    // A gap is given as its start and length, not as the range of the text output: 5-7 there is
    // first 5, missing 3 here.
    gaps += (gaps.size() > 1 ? "," : "") + std::string("{\"first\":") + std::to_string(gap.first) +
            ",\"missing\":" + std::to_string(gap.missing) + "}";
  }
  json += ",\"frame_numbers\":{\"first\":" + OptionalNumber(info.firstFrame) +
          ",\"last\":" + OptionalNumber(info.lastFrame) + ",\"gaps\":" + gaps +
          "],\"backward_steps\":" + std::to_string(info.backwardSteps) + "}";
  json += ",\"bytes_after_last_record\":" + std::to_string(info.bytesAfterLastRecord);
  return json;
}

// Starts with a comma because it continues the members of FrmJson and cannot stand in front of
// them.
std::string RecordsJson(const std::vector<FrmRecordInfo>& records) {
  std::string json = ",\"record_list\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FrmRecordInfo& record = records[i];
    const FrmFrameHeader& header = record.header;
    const auto name = PictureTypeName(header.pictureType);
    // data_size is what the record's header claims, while picture_bytes comes from the reader's
    // own account of the record, so the two are kept apart.
    json += std::string(i > 0 ? "," : "") + "{\"position\":" + std::to_string(record.position) +
            ",\"frame_number\":" + std::to_string(header.frameNumber) +
            ",\"type_code\":" + std::to_string(header.pictureType) +
            ",\"type\":" + (name ? JsonString(*name) : "null") +
            ",\"width\":" + std::to_string(header.width) +
            ",\"height\":" + std::to_string(header.height) +
            ",\"data_size\":" + std::to_string(header.dataSize) +
            ",\"picture_offset\":" + std::to_string(record.pictureOffset) +
            ",\"picture_bytes\":" + std::to_string(record.pictureBytes) +
            ",\"whole\":" + (record.whole ? "true" : "false") +
            ",\"md5\":" + (record.md5.empty() ? "null" : JsonString(record.md5)) + "}";
  }
  return json + "]";
}

// Gives every stream the same members, those without pictures too, where the text table would show
// "-".
std::string AviJson(const AviInfo& info) {
  std::string json =
      "\"kind\":\"avi\",\"bytes\":" + std::to_string(info.fileBytes) + ",\"streams\":[";
  for (std::size_t i = 0; i < info.streams.size(); ++i) {
    const AviStreamInfo& stream = info.streams[i];
    const std::optional<double> seconds = StreamSeconds(stream);
    json += (i > 0 ? "," : "") + std::string("{\"index\":") + std::to_string(i) +
            ",\"type\":" + JsonString(stream.type) + ",\"codec\":" + JsonString(stream.codec) +
            ",\"codec_name\":" + (stream.codecName.empty() ? "null" : JsonString(stream.codecName)) +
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
  // The std::string is needed for the sum, since both sides would otherwise be character literals.
  json += std::string(",\"convertible\":") + (info.convertible ? "true" : "false");
  // Null exactly when the file converts; otherwise the reason stands here whether or not a stream
  // was chosen.
  json += ",\"reason\":" + (info.convertible ? "null" : JsonString(info.reason));
  return json;
}

}  // namespace

// Returns the exit status: 0 when every file was read, 1 when at least one was not. With no files
// the JSON document is {"files":[]} and the status 0.
int PrintFileInfo(const InfoRequest& request) {
  bool allRead = true;
  std::vector<std::string> entries;
  for (const std::string& path : request.files) {
    const FileKind kind = FileKindOfPath(path);
    // An empty `error` means success all through the loop; each branch below either sets it or
    // leaves output behind in `json` or on standard output.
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
        std::vector<FrmRecordInfo> records;
        if (request.records) {
          // A second reading, done before anything of this file is printed, so that a failure here
          // gives one error and not half a report.
          auto listed = ReadFrmRecords(path);
          if (auto* found = std::get_if<std::vector<FrmRecordInfo>>(&listed)) {
            records = std::move(*found);
          } else {
            error = std::get<std::string>(listed);
          }
        }
        if (error.empty() && request.json) {
          // FrmJson has to come first, as RecordsJson opens with the comma that joins them.
          json = FrmJson(*info) + (request.records ? RecordsJson(records) : "");
        } else if (error.empty()) {
          PrintFrmText(path, *info);
          if (request.records) PrintRecordsText(records);
        }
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
      // Neither kind fits the path, so no reader is tried and the JSON entry gets a null kind.
      error = Localized(RunText::kNoKindToRead);
    }
    if (!error.empty()) {
      allRead = false;
      // Written in JSON mode as well, on standard error, so it never mixes with the document on
      // standard output.
      std::fprintf(stderr, "torvex-convert: %s: %s\n", ShownName(path).c_str(), error.c_str());
      const std::string kindText = kind == kFileKindFrm   ? "\"frm\""
                                   : kind == kFileKindAvi ? "\"avi\""
                                                          : "null";
      // A failed file still gets an entry, with its kind and error in place of its contents, so
      // the list matches the files asked for one to one.
      json = "\"kind\":" + kindText + ",\"error\":" + JsonString(error);
    }
    if (request.json) {
      // The text of a name that is not UTF-8 has U+FFFD for its stray
      // bytes; its bytes keep it apart from other such names.
      const std::string bytes = IsUtf8(path) ? "" : ",\"path_bytes\":\"" + Base64(path) + "\"";
      // The path is written once more as Base64 of its raw bytes only where it is not valid UTF-8,
      // so most entries lack that member.
      entries.push_back("{\"path\":" + JsonString(path) + bytes + "," + json + "}");
    }
  }
  if (request.json) {
    // Printed in one piece after the last file, so that standard output holds a single JSON
    // document however many files fail.
    std::string document = "{\"files\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) document += (i > 0 ? "," : "") + entries[i];
    std::printf("%s]}\n", document.c_str());
  }
  std::fflush(stdout);
  return allRead ? 0 : 1;
}
