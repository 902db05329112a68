#include "convert/run_texts.h"

#include <array>
#include <cstddef>

namespace {

template <typename Key>
struct Keyed {
  Key key;
  TextEntry text;
};

constexpr Keyed<RunMessage> kMessages[] = {
    {RunMessage::kFrmOpen, {"FRMファイルオープンエラー発生です", "FRM file open error"}},
    {RunMessage::kFrmFormat, {"FRMファイル形式エラー発生です", "FRM file format error"}},
    {RunMessage::kFrameRate, {"フレームレート設定エラー発生です", "Frame rate setting error"}},
    {RunMessage::kPictureType,
     {"ピクチャタイプ指定エラー発生です", "Picture type specification error"}},
    {RunMessage::kBadDestination,
     {"変換先ファイル名が不正です", "The destination file name is invalid"}},
    {RunMessage::kAviOpen, {"AVIファイルオープンエラー発生です", "AVI file open error"}},
    {RunMessage::kAviStreamCreate,
     {"AVIファイルストリーム作成エラー発生です", "AVI file stream creation error"}},
    {RunMessage::kAviStreamFormat,
     {"AVIファイルストリーム設定エラー発生です", "AVI file stream setting error"}},
    {RunMessage::kAviStreamWrite,
     {"AVIファイルストリーム変換エラー発生です", "AVI file stream conversion error"}},
    {RunMessage::kAviInfo, {"AVIファイル情報取得エラー発生です", "AVI file information error"}},
    {RunMessage::kNoVideoStream,
     {"AVIファイルにビデオストリーム取得エラー発生です", "No video stream in the AVI file"}},
    {RunMessage::kGetStream, {"AVIストリーム取得エラー発生です", "AVI stream error"}},
    {RunMessage::kStreamInfo,
     {"AVIストリーム情報取得エラー発生です", "AVI stream information error"}},
    {RunMessage::kFrameDecoderOpen,
     {"ビデオストリームオープンエラー発生です", "Video stream open error"}},
    {RunMessage::kGetFrame,
     {"ビデオストリーム内フレーム取得エラー発生です", "Video stream frame error"}},
    {RunMessage::kFrmHeaderWrite, {"FRMヘッダーライトエラー発生です", "FRM header write error"}},
    {RunMessage::kUnsupported,
     {"AVIファイル未サポートエラー発生です", "The AVI file is not supported"}},
    {RunMessage::kFrmDataWrite, {"FRMデータライトエラー発生です", "FRM data write error"}},
    {RunMessage::kFrameDecoderClose,
     {"ビデオストリームクローズエラー発生です", "Video stream close error"}},
    {RunMessage::kFrameRange,
     {"フレーム範囲指定エラー発生です", "Frame range specification error"}},
    {RunMessage::kFileReport, {"", "The framework's report of a file exception"}},
    {RunMessage::kMemoryReport, {"", "The framework's report of a failed allocation"}},
};

constexpr Keyed<RunWarningKind> kWarnings[] = {
    {RunWarningKind::kCompletedWithBlack,
     {"警告: %1: %2 フレームはレコードのデータが足りず、残りを黒にしました",
      "warning: %1: %2 frames had too few bytes in their record; the rest is black"}},
    {RunWarningKind::kUndecodableType,
     {"警告: %1: %2 レコードは読めないピクチャタイプのため、前のフレームを繰り返しました",
      "warning: %1: %2 records are of a picture type that cannot be read; the frame before is "
      "repeated"}},
    {RunWarningKind::kDamagedChunk,
     {"警告: %1: %2 フレームは壊れたチャンクから絵が得られず、前のフレームを繰り返しました "
      "(位置 %3〜%4)",
      "warning: %1: %2 frames gave no picture from their damaged chunk; the frame before is "
      "repeated (positions %3-%4)"}},
    {RunWarningKind::kShortChunk,
     {"警告: %1: %2 フレームはチャンクのデータが足りず、残りを黒にしました (位置 %3〜%4)",
      "warning: %1: %2 frames had too few bytes in their chunk; the rest is black (positions "
      "%3-%4)"}},
    {RunWarningKind::kLeftOutRecord,
     {"警告: %1: %2 レコードはヘッダーの大きさにデータが足りず、変換しませんでした (最初は"
      "レコード %3、バイト位置 %4: %5x%6 に %7 バイト要るところ %8 バイト)",
      "warning: %1: %2 records held too few bytes for the size in their header and were left "
      "out (the first: record %3 at byte %4: %5x%6 needs %7 bytes, %8 held)"}},
};

constexpr Keyed<RunText> kTexts[] = {
    {RunText::kBadSource, {"変換元ファイル名が不正です", "The source file name is invalid"}},
    {RunText::kBadDestinationName,
     {"変換先ファイル名が不正です", "The destination file name is invalid"}},
    {RunText::kBadDestinationType,
     {"変換先ファイルのタイプが不正です", "The destination file's type is invalid"}},
    {RunText::kCompleted, {"正常終了しました", "Completed normally"}},
    {RunText::kAnalysingFrm, {"FRMファイル解析中", "Analysing the FRM file"}},
    {RunText::kConvertingFrmToAvi, {"FRM->AVI変換中", "Converting FRM to AVI"}},
    {RunText::kConvertingAviToFrm, {"AVI->FRM変換中", "Converting AVI to FRM"}},
    {RunText::kTypeLabel, {"ピクチャタイプ：", "Picture type:"}},
    {RunText::kSeparator, {"/", "/"}},
    {RunText::kFramesWritten, {"%1: %2 フレーム", "%1: %2 frames"}},
    {RunText::kDestinationExists,
     {"変換先ファイルが既に存在します: %1（上書きするには --force を指定して下さい）",
      "The destination exists: %1 (give --force to replace it)"}},
    {RunText::kInterrupted, {"%1: 変換を中断しました", "%1: conversion interrupted"}},
    {RunText::kStandardOutputIsTerminal,
     {"標準出力が端末です: AVI はパイプかファイルへ向けて下さい",
      "Standard output is a terminal: send the AVI to a pipe or a file"}},
    {RunText::kNotConverted, {"%1: 変換できませんでした", "%1: not converted"}},
    {RunText::kLackOfSpace,
     {"変換先のファイルシステムに空きが足りません (書き込み %1 バイト、空き %2 バイト)",
      "Not enough room on the destination's file system (%1 bytes to write, %2 bytes free)"}},
    {RunText::kBadFrameRate,
     {"フレームレートが不正です: %1",
      "Invalid frame rate: %1"}},
    {RunText::kUnknownType,
     {"不明なピクチャタイプです: %1",
      "Unknown picture type: %1"}},
    {RunText::kBadJobs,
     {"ジョブ数が不正です: %1",
      "Invalid number of jobs: %1"}},
    {RunText::kMissingValue,
     {"%1 に値がありません",
      "%1 has no value"}},
    {RunText::kValueNotAllowed,
     {"%1 に値は指定できません",
      "%1 takes no value"}},
    {RunText::kUnknownOption,
     {"不明なオプションです: %1",
      "Unknown option: %1"}},
    {RunText::kAmbiguousOption,
     {"あいまいなオプションです: %1 (%2)",
      "Ambiguous option: %1 (%2)"}},
    {RunText::kInfoWithoutFiles,
     {"--info に調べるファイルがありません",
      "--info has no file to look at"}},
    {RunText::kJsonWithoutInfo,
     {"--json は --info と共に指定して下さい",
      "Give --json with --info"}},
    {RunText::kSourceAndDestination,
     {"変換元と変換先を指定して下さい",
      "Give a source and a destination"}},
    {RunText::kManySourcesNeedDirectory,
     {"複数の変換元の後には既存のディレクトリを指定して下さい: %1",
      "Several sources need an existing directory last: %1"}},
    {RunText::kStandardOutputTakesAvi,
     {"標準出力 (-) へは FRM ファイルから変換した AVI だけを書けます: %1",
      "Standard output (-) takes only the AVI converted from an FRM file: %1"}},
    {RunText::kOutputsOneName,
     {"変換先が同じ名前になります: %1 と %2 (%3)",
      "The destinations have one name: %1 and %2 (%3)"}},
    {RunText::kOutputIsASource,
     {"変換先が他の変換元と同じファイルです: %1 の変換先 %2",
      "The destination is another source: %2, the destination of %1"}},
    {RunText::kOutputIsOtherSource,
     {"変換先が他の変換元と同じファイルです: %1 の変換先 %2 と %3",
      "The destination is another source: %2, the destination of %1, and %3"}},
    {RunText::kOutputsOneFile,
     {"変換先が同じファイルになります: %1 の変換先 %2 と %3 の変換先 %4",
      "The destinations are one file: %2 of %1 and %4 of %3"}},
    {RunText::kUnwritableType,
     {"%1 は FRM に書けないピクチャタイプです (書けるのは UYVY YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU)",
      "%1 is a picture type FRM files are not written in (UYVY YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU are)"}},
};

// Each table lists its keys once, in the order of the enum.
template <typename Key, std::size_t N>
constexpr bool InKeyOrder(const Keyed<Key> (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(table[i].key) != i) return false;
  }
  return true;
}
static_assert(InKeyOrder(kMessages) && std::size(kMessages) == 1 + std::size_t(RunMessage::kMemoryReport));
static_assert(InKeyOrder(kWarnings) && std::size(kWarnings) == 1 + std::size_t(RunWarningKind::kLeftOutRecord));
static_assert(InKeyOrder(kTexts) && std::size(kTexts) == 1 + std::size_t(RunText::kUnwritableType));

}  // namespace

TextEntry TextOf(RunMessage message) { return kMessages[static_cast<std::size_t>(message)].text; }

TextEntry TextOf(RunWarningKind warning) {
  return kWarnings[static_cast<std::size_t>(warning)].text;
}

TextEntry TextOf(RunText text) { return kTexts[static_cast<std::size_t>(text)].text; }

std::string Format(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const std::size_t n = static_cast<std::size_t>(next - '1');
    if (text[i] == '%' && next >= '1' && next <= '9' && n < values.size()) {
      out += *(values.begin() + n);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
