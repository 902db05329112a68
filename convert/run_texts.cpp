/*
 * Holds the wording of the runs and of the command line programs in Japanese and English, and
 * fills figures into it. Three constant tables are keyed by enums whose numeric value is also the
 * row index, so TextOf is one array access without a search. That works only while rows and
 * enumerators agree, which the static assertions check at compile time. A caller picks one
 * language from the TextEntry it gets and, where the text has placeholders, hands it to Format
 * with the values. AllTextEntries copies the three tables out, followed by the framework's texts.
 */
#include "convert/run_texts.h"

#include <array>
#include <cstddef>

#include "platform/file/exceptions.h"

namespace {

// One row of a table: a text with the enumerator it belongs to. A lookup goes by position and does
// not read the key; the key is there so that InKeyOrder can compare it with the row's index. It is
// a plain aggregate, so a row can be written as {key, {Japanese, English}} in a constexpr array.
// The template parameter keeps the enums apart: a row keyed by a RunText does not compile in the
// table of RunMessage.
template <typename Key>
struct Keyed {
  // Has to equal the row's index, counted from 0: RunMessage::kFrameRate stands in row 2 of
  // kMessages, so its value must be 2.
  Key key;
  // The Japanese form first, the English one second. Both are filled from the same list of values,
  // so %2 must mean the same thing in each; a placeholder changed in one form has to be changed in
  // the other.
  TextEntry text;
};

// These texts have no placeholders, and RunFailureText returns them without calling Format, so a
// %1 added here would be shown as it stands. The last two rows belong to the framework's reports:
// RunFailureText deals with both kinds before it gets to TextOf and words them from the
// framework's texts. The rows are still needed, because the table must be as long as its last key
// demands. A new message goes into the row of its enumerator's value, not simply to the end.
constexpr Keyed<RunMessage> kMessages[] = {
    {RunMessage::kFrmOpen, {"FRMファイルオープンエラー発生です", "FRM file open error"}},
    {RunMessage::kFrmFormat, {"FRMファイル形式エラー発生です", "FRM file format error"}},
    {RunMessage::kFrameRate, {"フレームレート設定エラー発生です", "Frame rate setting error"}},
    {RunMessage::kPictureType,
     {"ピクチャタイプ指定エラー発生です", "Picture type selection error"}},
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
     {"フレーム範囲指定エラー発生です", "Frame range selection error"}},
    {RunMessage::kFileReport, {"", "The framework's report of a file exception"}},
    {RunMessage::kMemoryReport, {"", "The framework's report of a failed allocation"}},
};

// Patterns for WarningText in run_result.h, which gives %1 the source, %2 the count, %3 and %4 the
// first and last position. For kLeftOutRecord with a firstLeftOut it passes eight values instead:
// from %3 on the first such record, its byte offset, width, height, the bytes needed and the bytes
// held, so a width of 640 and a height of 480 make %5x%6 read 640x480. The rows stand in the order
// of the enum; the order in which warnings are reported is kRunWarningOrder's and differs from it.
constexpr Keyed<RunWarningKind> kWarnings[] = {
    {RunWarningKind::kCompletedWithBlack,
     {"%1: 警告: %2 フレームはレコードのデータが足りず、残りを黒にしました",
      "%1: warning: %2 frames had too few bytes in their record; the rest is black"}},
    {RunWarningKind::kUndecodableType,
     {"%1: 警告: %2 レコードは読めないピクチャタイプのため、前のフレームを繰り返しました",
      "%1: warning: %2 records are of a picture type that cannot be read; the frame before is "
      "repeated"}},
    {RunWarningKind::kDamagedChunk,
     {"%1: 警告: %2 フレームは壊れたチャンクから絵が得られず、前のフレームを繰り返しました "
      "(位置 %3〜%4)",
      "%1: warning: %2 frames gave no picture from their damaged chunk; the frame before is "
      "repeated (positions %3-%4)"}},
    {RunWarningKind::kShortChunk,
     {"%1: 警告: %2 フレームはチャンクのデータが足りず、残りを黒にしました (位置 %3〜%4)",
      "%1: warning: %2 frames had too few bytes in their chunk; the rest is black (positions "
      "%3-%4)"}},
    {RunWarningKind::kLeftOutRecord,
     {"%1: 警告: %2 レコードはヘッダーの大きさにデータが足りず、変換しませんでした (最初は"
      "レコード %3、バイト位置 %4: %5x%6 に %7 バイト要るところ %8 バイト)",
      "%1: warning: %2 records held too few bytes for the size in their header and were left "
      "out (the first: record %3 at byte %4: %5x%6 needs %7 bytes, %8 held)"}},
};

// A placeholder's number names a value, not a place, so each language can use its own word order:
// kOutputIsASource has %1 before %2 in Japanese and %2 before %1 in English, and one list of
// values serves both. Giving a number another meaning therefore means changing both forms and the
// code that passes the values. The help texts are single strings joined from adjacent literals:
// each line carries its own \n, and a line without it would run into the next one.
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
    {RunText::kDestinationExists,
     {"変換先ファイルが既に存在します（上書きするには --force を指定して下さい）",
      "The destination exists (give --force to replace it)"}},
    {RunText::kInterrupted, {"変換を中断しました", "conversion interrupted"}},
    {RunText::kStandardOutputIsTerminal,
     {"標準出力が端末です: AVI はパイプかファイルへ向けて下さい",
      "Standard output is a terminal: send the AVI to a pipe or a file"}},
    {RunText::kNotConverted, {"変換できませんでした: %1", "not converted: %1"}},
    {RunText::kLackOfSpace,
     {"変換先のファイルシステムに空きが足りません (書き込み %1 バイト、空き %2 バイト)",
      "Not enough room on the destination's file system (%1 bytes to write, %2 bytes free)"}},
    {RunText::kSummary,
     {"変換 %1、失敗 %2、スキップ %3、%4 フレーム、%5 バイト、%6 秒",
      "%1 converted, %2 failed, %3 skipped, %4 frames, %5 bytes, %6 s"}},
    {RunText::kConvertedAgain,
     {"途切れていたため変換し直しました: %1", "converted again, as they were cut short: %1"}},
    {RunText::kTimeLeft, {"残り %1", "%1 left"}},
    {RunText::kBatchProgress, {"ファイル %1/%2", "file %1 of %2"}},
    {RunText::kBadFrameRate, {"フレームレートが不正です: %1", "Invalid frame rate: %1"}},
    {RunText::kUnknownType, {"不明なピクチャタイプです: %1", "Unknown picture type: %1"}},
    {RunText::kBadJobs, {"ジョブ数が不正です: %1", "Invalid number of jobs: %1"}},
    {RunText::kMissingValue, {"%1 に値がありません", "%1 has no value"}},
    {RunText::kValueNotAllowed, {"%1 に値は指定できません", "%1 takes no value"}},
    {RunText::kUnknownOption, {"不明なオプションです: %1", "Unknown option: %1"}},
    {RunText::kAmbiguousOption, {"あいまいなオプションです: %1 (%2)", "Ambiguous option: %1 (%2)"}},
    {RunText::kInfoWithoutFiles,
     {"--info に調べるファイルがありません", "--info has no file to look at"}},
    {RunText::kSourceAndDestination,
     {"変換元と変換先を指定して下さい", "Give a source and a destination"}},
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
      "%1 is a picture type FRM files are not written in (UYVY YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU "
      "are)"}},
    {RunText::kUnknownBayerPattern,
     {"不明なベイヤー配列です: %1 (RGGB BGGR GRBG GBRG のどれか)",
      "Unknown Bayer pattern: %1 (one of RGGB BGGR GRBG GBRG)"}},
    {RunText::kUnknownDemosaicMethod,
     {"不明なデモザイク方式です: %1 (malvar か bilinear)",
      "Unknown demosaic method: %1 (malvar or bilinear)"}},
    {RunText::kDemosaicWithoutBayer,
     {"--demosaic は --bayer と共に指定して下さい", "Give --demosaic with --bayer"}},
    {RunText::kUnknownLosslessCoding,
     {"不明な可逆の形式です: %1 (--lossless または --lossless=ffv1)",
      "Unknown lossless coding: %1 (--lossless or --lossless=ffv1)"}},
    {RunText::kDemosaicWithLossless,
     {"--lossless はモザイクをそのまま保ちます: --demosaic は指定できません",
      "--lossless keeps the mosaic as it is: give no --demosaic"}},
    {RunText::kLosslessFromFrmOnly,
     {"--lossless は FRM ファイルの変換元にだけ指定できます: %1",
      "--lossless takes FRM sources only: %1"}},
    {RunText::kOneRange,
     {"--range と --record-numbers は一つだけ指定して下さい",
      "Give one of --range and --record-numbers, once"}},
    {RunText::kBadRange,
     {"フレーム範囲が不正です: %1 (FIRST-LAST、FIRST- または FIRST+COUNT)",
      "Invalid frame range: %1 (FIRST-LAST, FIRST- or FIRST+COUNT)"}},
    {RunText::kBadRecordNumbers,
     {"フレーム番号の範囲が不正です: %1 (FIRST-LAST または FIRST-)",
      "Invalid range of frame numbers: %1 (FIRST-LAST or FIRST-)"}},
    {RunText::kRecordNumbersFromFrmOnly,
     {"--record-numbers は FRM ファイルの変換元にだけ指定できます: %1",
      "--record-numbers takes FRM sources only: %1"}},
    {RunText::kBadFollowTime,
     {"--follow の秒数が不正です: %1 (0 より大きく 86400 以下の 10 進数)",
      "Invalid time for --follow: %1 (a decimal number of seconds above 0, up to 86400)"}},
    {RunText::kFollowFrmOnly,
     {"--follow は FRM ファイルの変換元にだけ指定できます: %1",
      "--follow takes FRM sources only: %1"}},
    {RunText::kStandardInputOneSource,
     {"標準入力 (-) は一つだけの変換元として、ディレクトリ以外の変換先へ変換できます",
      "Standard input (-) is the one source of a conversion into a file or -, not into a "
      "directory"}},
    {RunText::kMosaicTypesOnly,
     {"--bayer は RAW-8 RAW-10 RAW-12 のレコードにだけ使えます: %1",
      "--bayer takes RAW-8, RAW-10 and RAW-12 records only: %1"}},
    {RunText::kRecordsOfFile, {"%1 のレコードは %2", "the records of %1 are %2"}},
    {RunText::kTypeCode, {"タイプ %1", "type %1"}},
    {RunText::kAutoTypeToFrm,
     {"AVI→FRM では --type auto は使えません: 書くピクチャタイプを指定して下さい",
      "--type auto does not convert AVI to FRM: name the picture type to write"}},
    {RunText::kNoClobberWithForce,
     {"--no-clobber と --force は共に指定できません",
      "--no-clobber and --force exclude each other"}},
    {RunText::kNeitherKindName,
     {"名前の拡張子が .frm でも .avi でもありません",
      "the name has neither a .frm nor an .avi extension"}},
    {RunText::kSameKind,
     {"変換元 %2 と同じ %1 の名前です", "a name of the same kind as the source %2, %1"}},
    {RunText::kUsageHint,
     {"詳しくは %1 --help を参照して下さい", "Try '%1 --help' for more information."}},
    {RunText::kConvertHelp,
     {"使い方: torvex-convert [オプション] SOURCE DESTINATION\n"
      "       torvex-convert [オプション] SOURCE... DIRECTORY\n"
      "       torvex-convert [オプション] SOURCE.frm -\n"
      "       torvex-convert --info [--json] [--records] FILE...\n"
      "FRM ファイルと AVI ファイルを相互に変換します。種類はファイル名で決まります\n"
      "(大文字小文字を問わず、拡張子 .frm は FRM、.avi は AVI。どちらでもない名前は\n"
      "\".frm\" を含めば FRM、\".avi\" を含めば AVI)。\n"
      "最後の引数が既存のディレクトリなら、各 SOURCE をその中へ同じ名前で変換します。\n"
      "FRM→AVI は 2 GB を超えても一つの OpenDML AVI ファイルに書きます。\n"
      "変換先 - は FRM から変換した AVI を標準出力へ書きます (パイプ可、長さを問わない)。\n"
      "変換元 - (標準入力) と FIFO からは届いた FRM レコードを順に変換します。\n"
      "\n"
      "  --no-flip        上下反転しない (既定: 反転する)\n"
      "  --fps RATE       AVI のフレームレート: 30、29.97 のような 10 進数、\n"
      "                   または 30000/1001 のような dwRate/dwScale (既定: 30.0)\n"
      "  --type TYPE      ピクチャタイプ (大文字小文字を問わない)\n"
      "                   FRM→AVI: auto (既定、各レコードのタイプ。none も同じ) または\n"
      "                     UYVY-8 RGB-565 RAW-8 YUY2-8 YVYU-8 VYUY-8 RAW-10 RAW-12\n"
      "                     UYVY-16 VYUY-16 YUY2-16 のどれかで全レコードを読む\n"
      "                   AVI→FRM: UYVY (既定) YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU\n"
      "                   (UYVY と UYVY-8 のように -8 は省略できる)\n"
      "  --bayer PATTERN  RAW レコードをベイヤー配列 PATTERN (RGGB BGGR GRBG GBRG、\n"
      "                   FRM の行 0 の色) のモザイクとする。FRM→AVI: カラーに\n"
      "                   デモザイクする。AVI→FRM: 各画素のフィルタの色を書く\n"
      "                   (--type 省略時は RAW-8)\n"
      "  --demosaic METHOD\n"
      "                   --bayer の FRM→AVI: malvar (既定、勾配補正付き線形補間)\n"
      "                   または bilinear (libswscale と同じ結果)\n"
      "  --lossless, --lossless=ffv1\n"
      "                   FRM→AVI: 色の変換をせずに各レコードの画素をそのまま書く\n"
      "                   (UYVY YUY2 YVYU はその FourCC、VYUY は UV を入れ替えた UYVY、\n"
      "                   RGB-565 は 16 ビットのビットフィールド、RAW-8 は Y800、\n"
      "                   RAW-10/12 は FFV1)。=ffv1 は全タイプを FFV1 で圧縮する。\n"
      "                   反転とデモザイクはしない。形式が変わる所で新しいファイルにする\n"
      "  --range FIRST-LAST, --range FIRST+COUNT, --range FIRST-\n"
      "                   位置 FIRST (先頭は 0) から LAST まで、COUNT 個、または最後\n"
      "                   までのフレームだけを変換する (両方向)\n"
      "  --record-numbers FIRST-LAST, --record-numbers FIRST-\n"
      "                   FRM→AVI: フレーム番号が FIRST から LAST (または最後) までの\n"
      "                   レコードだけを変換する\n"
      "                   (範囲外の指定は使い方の誤り。AVI→FRM のレコードは元の\n"
      "                   位置の番号を保つ)\n"
      "  --packed         FRM→AVI: フレーム番号の欠けを空のフレームで埋めず、\n"
      "                   レコード一つに一フレームを続けて書く。AVI→FRM: 空の\n"
      "                   チャンクにもレコードを書く (既定: 欠けは時刻を保つ)\n"
      "  --split          FRM→AVI: OpenDML を知らない読み手のため、2 GB 未満の\n"
      "                   AVI 1.0 ファイルに分けて NAME-0.avi、NAME-1.avi … と番号を\n"
      "                   付ける (変換先 - には一つに収まる分だけ)\n"
      "  --verify         書いた出力を読み戻して変換元と比べ、verified か最初に\n"
      "                   違うフレームかレコードを示す\n"
      "  --follow[=SECONDS]\n"
      "                   FRM→AVI: 他のプログラムが書いている途中の FRM ファイルを、\n"
      "                   SECONDS 秒 (既定: 5) 何も届かなくなるまで読み続ける\n"
      "  --force          既存の変換先ファイルを上書きする\n"
      "  -n, --no-clobber 変換元と同じフレーム数の変換先がある変換元を飛ばす\n"
      "                   (途切れた変換先は変換し直す)\n"
      "  -j, --jobs N     N 個の変換を別々のプロセスで同時に行う (既定: 1)\n"
      "  -q, --quiet      変換結果の行を表示しない\n"
      "  --json           変換結果または --info の結果を JSON で表示する\n"
      "  --info           変換せずにファイルの内容を表示する\n"
      "  --records        --info で FRM ファイルの全レコードを、画像の位置と MD5 と共に\n"
      "                   表示する\n"
      "  -h, --help       この説明を表示して終了する\n"
      "  --version        バージョンを表示して終了する\n"
      "  --               これ以降の引数はすべてファイル名とする\n"
      "\n"
      "メッセージは LC_ALL、LC_MESSAGES、LANG のロケールの言語 (日本語か英語) で表示します。\n"
      "終了ステータス: 0 正常終了、1 変換エラー、2 使い方の誤り、\n"
      "130 SIGINT で中断、143 SIGTERM で中断、\n"
      "141 標準出力のパイプの読み手が先に終了 (SIGPIPE)\n",
      "Usage: torvex-convert [OPTION]... SOURCE DESTINATION\n"
      "       torvex-convert [OPTION]... SOURCE... DIRECTORY\n"
      "       torvex-convert [OPTION]... SOURCE.frm -\n"
      "       torvex-convert --info [--json] [--records] FILE...\n"
      "Converts FRM files into AVI files and back. The kind of a file comes from its\n"
      "name, in any case: the extension .frm is FRM, .avi is AVI; a name with neither\n"
      "is FRM when it contains \".frm\", AVI when it contains \".avi\".\n"
      "With an existing directory last, every SOURCE goes into it under its own name.\n"
      "FRM to AVI writes one OpenDML AVI file, past 2 GB if need be.\n"
      "The destination - writes the AVI of an FRM file to standard output (a pipe;\n"
      "any length).\n"
      "The source - (standard input) and FIFOs give FRM records converted as they\n"
      "arrive.\n"
      "\n"
      "  --no-flip        keep the row order (default: reverse it)\n"
      "  --fps RATE       AVI frame rate: a decimal number such as 30 or 29.97, or\n"
      "                   dwRate/dwScale such as 30000/1001 (default: 30.0)\n"
      "  --type TYPE      picture type, in any case\n"
      "                   FRM to AVI: auto (default: each record's own type; none\n"
      "                     is the same) or one of UYVY-8 RGB-565 RAW-8 YUY2-8\n"
      "                     YVYU-8 VYUY-8 RAW-10 RAW-12 UYVY-16 VYUY-16 YUY2-16 for\n"
      "                     every record\n"
      "                   AVI to FRM: UYVY (default) YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU\n"
      "                   (-8 may be left out: UYVY is UYVY-8)\n"
      "  --bayer PATTERN  RAW records are a mosaic of PATTERN (RGGB BGGR GRBG GBRG,\n"
      "                   the colours of FRM row 0). FRM to AVI: demosaiced into\n"
      "                   colour. AVI to FRM: each pixel's filter colour is written\n"
      "                   (RAW-8 without --type)\n"
      "  --demosaic METHOD\n"
      "                   with --bayer, FRM to AVI: malvar (default, gradient-corrected\n"
      "                   linear interpolation) or bilinear (libswscale's result)\n"
      "  --lossless, --lossless=ffv1\n"
      "                   FRM to AVI: every record's pixels as they are, without a\n"
      "                   colour conversion (UYVY YUY2 YVYU as their FourCC, VYUY as\n"
      "                   UYVY with U and V exchanged, RGB-565 as 16-bit bitfields,\n"
      "                   RAW-8 as Y800, RAW-10/12 as FFV1); =ffv1 compresses every\n"
      "                   type with FFV1. No flip, no demosaicing; a new file where\n"
      "                   the form changes\n"
      "  --range FIRST-LAST, --range FIRST+COUNT, --range FIRST-\n"
      "                   convert only the frames from position FIRST (the first is 0)\n"
      "                   to LAST, COUNT of them, or up to the end (both ways)\n"
      "  --record-numbers FIRST-LAST, --record-numbers FIRST-\n"
      "                   FRM to AVI: convert only the records whose frame numbers run\n"
      "                   from FIRST to LAST (or the end)\n"
      "                   (a range outside the source is wrong usage; records from AVI\n"
      "                   keep their stream positions as numbers)\n"
      "  --packed         FRM to AVI: one frame a record, with no empty frames for\n"
      "                   gaps in the frame numbers; AVI to FRM: a record for empty\n"
      "                   chunks too (default: gaps keep their time)\n"
      "  --split          FRM to AVI: AVI 1.0 files below 2 GB each, numbered\n"
      "                   NAME-0.avi, NAME-1.avi, ..., for readers that know no\n"
      "                   OpenDML (the destination - takes what fits into one)\n"
      "  --verify         read every output back and compare it with the source:\n"
      "                   verified, or the first frame or record that differs\n"
      "  --follow[=SECONDS]\n"
      "                   FRM to AVI: read on an FRM file another program is still\n"
      "                   writing until nothing arrived for SECONDS (default: 5)\n"
      "  --force          replace existing destinations\n"
      "  -n, --no-clobber skip a source whose destination holds as many frames\n"
      "                   (a destination cut short is converted again)\n"
      "  -j, --jobs N     run N conversions at once, each in a process (default: 1)\n"
      "  -q, --quiet      print no result lines\n"
      "  --json           print the results, or those of --info, as JSON\n"
      "  --info           print what the files hold, without converting\n"
      "  --records        with --info: every record of an FRM file, with where its\n"
      "                   picture starts and the MD5 of the picture\n"
      "  -h, --help       print this help and exit\n"
      "  --version        print the version and exit\n"
      "  --               every later argument is a file name\n"
      "\n"
      "Messages are in the language of the locale (LC_ALL, LC_MESSAGES, LANG):\n"
      "Japanese or English.\n"
      "Exit status: 0 converted, 1 a conversion failed, 2 wrong usage,\n"
      "130 stopped by SIGINT, 143 stopped by SIGTERM,\n"
      "141 the reader of standard output went away first (SIGPIPE)\n"}},
    {RunText::kSampleHelp,
     {"使い方: torvex-make-sample [オプション] OUTPUT.frm\n"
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
      "OUTPUT の名前は FRM ファイル名であること。\n"
      "終了ステータス: 0 正常終了、1 書き込みエラー、2 使い方の誤り\n",
      "Usage: torvex-make-sample [OPTION]... OUTPUT.frm\n"
      "Writes an FRM capture of colour bars over a moving grey ramp.\n"
      "\n"
      "  --type TYPE      picture type, in any case: UYVY-8 (default) RGB-565\n"
      "                   RAW-8 YUY2-8 YVYU-8 VYUY-8 RAW-10 RAW-12 UYVY-16\n"
      "                   VYUY-16 YUY2-16, or the code 0..10\n"
      "                   (-8 may be left out: UYVY is UYVY-8)\n"
      "  --size WxH       picture size in pixels (default: 320x240)\n"
      "  --frames N       number of frames, at least 1 (default: 30)\n"
      "  -h, --help       print this help and exit\n"
      "  --version        print the version and exit\n"
      "  --               every later argument is a file name\n"
      "\n"
      "OUTPUT must be an FRM file name.\n"
      "Exit status: 0 written, 1 a write failed, 2 wrong usage\n"}},
    {RunText::kBadSize,
     {"大きさは WxH (どちらも 1 以上の整数) で指定して下さい: %1",
      "Give the size as WxH, both whole numbers of at least 1: %1"}},
    {RunText::kBadFrameCount,
     {"フレーム数は 1 以上の整数で指定して下さい: %1",
      "Give the frames as a whole number of at least 1: %1"}},
    {RunText::kNoSampleOutput,
     {"書き込む FRM ファイルを指定して下さい", "Name the FRM file to write"}},
    {RunText::kOneSampleOutput,
     {"書き込むファイルは 1 つだけです: %1", "Only one file is written: %1"}},
    {RunText::kNotAnFrmName, {"FRM ファイルの名前ではありません: %1", "Not an FRM file name: %1"}},
    {RunText::kPictureTooLarge,
     {"FRM レコードには大きすぎる画像です: %1", "A picture too large for an FRM record: %1"}},
    {RunText::kWriteFailed, {"書き込めませんでした", "could not be written"}},
    {RunText::kNoKindToRead,
     {"FRM ファイルでも AVI ファイルでもない名前です", "a name of neither an FRM nor an AVI file"}},
    {RunText::kNoWholeRecord,
     {"完全なレコードがありません (%1 バイト)", "no whole record (%1 bytes)"}},
    {RunText::kInfoBytes, {"%1 バイト", "%1 bytes"}},
    {RunText::kInfoRecords, {"レコード", "records"}},
    {RunText::kInfoRecordCounts,
     {"%1 (完全 %2、末尾で途切れ %3、データなし %4)",
      "%1 (whole %2, cut short by the end %3, without data %4)"}},
    {RunText::kInfoSizes, {"サイズ", "sizes"}},
    {RunText::kInfoTypes, {"タイプ", "types"}},
    {RunText::kInfoBitDepths, {"ビット深度", "bit depths"}},
    {RunText::kInfoFrameNumbers, {"フレーム番号", "frame numbers"}},
    {RunText::kInfoNoGaps, {"欠けなし", "no gaps"}},
    {RunText::kInfoGaps, {"欠け %1 (%2)", "%1 missing (%2)"}},
    {RunText::kInfoBackwardSteps, {"逆戻り %1", "%1 steps back"}},
    {RunText::kInfoBytesAfterLastRecord, {"末尾の余り", "after the records"}},
    {RunText::kInfoListSeparator, {"、", ", "}},
    {RunText::kInfoUnknownType, {"不明 (%1)", "unknown (%1)"}},
    {RunText::kInfoStreamType, {"種類", "type"}},
    {RunText::kInfoCodec, {"コーデック", "codec"}},
    {RunText::kInfoSize, {"サイズ", "size"}},
    {RunText::kInfoBits, {"ビット", "bits"}},
    {RunText::kInfoRate, {"レート", "rate"}},
    {RunText::kInfoFrames, {"フレーム", "frames"}},
    {RunText::kInfoTime, {"時間", "time"}},
    {RunText::kInfoIndex, {"インデックス", "index"}},
    {RunText::kInfoSeconds, {"%1 秒", "%1 s"}},
    {RunText::kInfoNoConversion, {"変換: できません (%1)", "conversion: none (%1)"}},
    {RunText::kInfoStreamConverts,
     {"変換: ストリーム %1 を変換できます", "conversion: stream %1 converts"}},
    {RunText::kInfoStreamDoesNotConvert,
     {"変換: ストリーム %1 は変換できません (%2)", "conversion: stream %1 does not convert (%2)"}},
    {RunText::kInfoPosition, {"位置", "position"}},
    {RunText::kInfoFrameNumber, {"フレーム番号", "frame number"}},
    {RunText::kInfoPictureType, {"タイプ", "picture type"}},
    {RunText::kInfoPictureOffset, {"画像の位置", "picture at"}},
    {RunText::kInfoWhole, {"完全", "whole"}},
    {RunText::kInfoYes, {"はい", "yes"}},
    {RunText::kInfoNo, {"いいえ", "no"}},
    {RunText::kRecordsWithoutInfo,
     {"--records は --info と共に指定して下さい", "Give --records with --info"}},
    {RunText::kCauseNoRecordHeader,
     {"40 バイトのレコードヘッダーが一つもありません (%1 バイト)",
      "no whole 40-byte record header (%1 bytes)"}},
    {RunText::kCauseRecordWidth,
     {"レコード %1 (バイト位置 %2): 幅 %3", "record %1 at byte %2: width %3"}},
    {RunText::kCauseRecordHeight,
     {"レコード %1 (バイト位置 %2): 高さ %3", "record %1 at byte %2: height %3"}},
    {RunText::kCauseRecordTooLarge,
     {"レコード %1 (バイト位置 %2): %3: この大きさの 24 ビットのフレームは AVI ファイルに入りません",
      "record %1 at byte %2: %3: a 24-bit frame of that size does not fit an AVI file"}},
    {RunText::kCauseFrameTooLarge,
     {"%1: この大きさの 24 ビットのフレームは AVI ファイルに入りません",
      "%1: a 24-bit frame of that size does not fit an AVI file"}},
    {RunText::kCauseFormTooLarge,
     {"%1: この大きさのフレームは AVI ファイルに入りません",
      "%1: a frame of that size does not fit an AVI file"}},
    {RunText::kCauseSourceChanged,
     {"読んでいる間に変わりました (長さか変更時刻)",
      "changed while it was read (its length or time of change)"}},
    {RunText::kCauseNotRegularFile, {"通常のファイルではありません", "not a regular file"}},
    {RunText::kCauseDestinationIsSource,
     {"変換先が変換元と同じファイルです", "the destination is the source"}},
    {RunText::kChunksShortOfFormat,
     {"%1: 警告: チャンクは %2 バイトですが、フォーマットには %3 バイト要ります",
      "%1: warning: chunks of %2 bytes, the format needs %3"}},
    {RunText::kColourTableMissing,
     {"%1: 警告: 8 ビットのビットマップにカラーテーブルがなく、グレーとして読みました",
      "%1: warning: the 8-bit bitmap has no colour table; read as grey"}},
    {RunText::kGapsFilled,
     {"%1: フレーム番号の欠け %2 か所、欠けたフレーム %3 (最大の欠け %4、最初はフレーム %5 から、"
      "最後はフレーム %6 から): 欠けた各フレームは前のフレームを示す空のフレームです",
      "%1: gaps in the frame numbers: %2, frames missing: %3 (largest gap %4, first from "
      "frame %5, last from frame %6); each missing frame is an empty one showing the frame "
      "before"}},
    {RunText::kGapsPacked,
     {"%1: フレーム番号の欠け %2 か所、欠けたフレーム %3 (最大の欠け %4、最初はフレーム %5 から、"
      "最後はフレーム %6 から): フレームは詰めて並べました (--packed)",
      "%1: gaps in the frame numbers: %2, frames missing: %3 (largest gap %4, first from "
      "frame %5, last from frame %6); the frames follow one another (--packed)"}},
    {RunText::kEmptyChunksSkipped,
     {"%1: 空のチャンクの並び %2 か所、落ちたフレーム %3 (最大の並び %4、最初は位置 %5 から、"
      "最後は位置 %6 から): そのレコードは書かず、レコードの番号が飛びます",
      "%1: runs of empty chunks: %2, dropped frames: %3 (largest run %4, first from "
      "position %5, last from position %6); no record for them, the records' numbers skip "
      "them"}},
    {RunText::kEmptyChunksRepeated,
     {"%1: 空のチャンクの並び %2 か所、落ちたフレーム %3 (最大の並び %4、最初は位置 %5 から、"
      "最後は位置 %6 から): そのレコードは前のフレームを繰り返します (--packed)",
      "%1: runs of empty chunks: %2, dropped frames: %3 (largest run %4, first from "
      "position %5, last from position %6); their records repeat the frame before "
      "(--packed)"}},
    {RunText::kNumberBreaks,
     {"%1: フレーム番号の不連続 %2 か所 (番号の逆戻りか %5 を超える欠け、レコード %3〜%4): "
      "埋めていません",
      "%1: breaks in the frame numbers: %2 (a number going back, or more than %5 missing; "
      "records %3-%4); not filled"}},
    {RunText::kLeftOutOfRestore,
     {"%1: 警告: 完全なレコードまでを復元しました。元の FRM ファイルのレコード %3 からの %2 "
      "バイトは AVI ファイルに入っていません",
      "%1: warning: restored as far as the whole records go; %2 bytes of the FRM file from "
      "record %3 on were left out of the AVI file"}},
    {RunText::kVerifyDiffers,
     {"%1: 検証: %2 が変換元と異なります", "%1: verification: %2 differs from the source"}},
    {RunText::kVerifyFailed, {"%1: 検証できません: %2", "%1: cannot be verified: %2"}},
};

// Each table lists its keys once, in the order of the enum.
template <typename Key, std::size_t N>
constexpr bool InKeyOrder(const Keyed<Key> (&table)[N]) {
  // Stops at the first row whose key is not its index. With the rows of the values 4 and 5
  // exchanged, row 4 holds key 5 and the answer is false at i = 4. A row listed twice or left out
  // in the middle shifts the rows after it and is found the same way. A row missing at the end is
  // not found here, since the rows that are present still match; the size comparisons in the
  // assertions below cover that case.
  for (std::size_t i = 0; i < N; ++i) {
    // The same conversion TextOf uses for its index, so what is compared here is exactly what is
    // looked up there.
    if (static_cast<std::size_t>(table[i].key) != i) return false;
  }
  // Reached only when the rows 0 to N - 1 hold the keys 0 to N - 1, which also means that no key
  // occurs twice.
  return true;
}
// The size is tied to the last key, because the order check alone accepts a table that ends early:
// kMemoryReport has the value 21, so there must be 22 rows. The key named here is taken for the
// last one. A message placed after kMemoryReport needs its row in the table and its name in this
// line, or TextOf could index past the end for it.
static_assert(InKeyOrder(kMessages) && std::size(kMessages) == 1 + std::size_t(RunMessage::kMemoryReport));
// kLeftOutRecord has the value 4, which makes five rows. RunResult::warnings is indexed by the
// same value and has five counters, so a new kind needs a row in kWarnings, a larger array in
// RunResult and, if it comes last, its name in this line.
static_assert(InKeyOrder(kWarnings) && std::size(kWarnings) == 1 + std::size_t(RunWarningKind::kLeftOutRecord));
// In a table this long a row out of place is easy to overlook, and it would show a well-formed
// text for the wrong key, with placeholders meant for other values. A key added in the middle of
// RunText needs its row at the same place in kTexts; one added at the end also takes the place of
// kVerifyFailed here.
static_assert(InKeyOrder(kTexts) && std::size(kTexts) == 1 + std::size_t(RunText::kVerifyFailed));

}  // namespace

// The value is used as the index without a range check, so message must be one of the enumerators:
// 0 to 21 are valid. For kFileReport and kMemoryReport the row is not the wording to show; a
// failure of those kinds has to go through RunFailureText.
TextEntry TextOf(RunMessage message) { return kMessages[static_cast<std::size_t>(message)].text; }

// What comes back is still a pattern with %1, %2 and so on in it. The caller picks a language from
// it and lets WarningText put in the source's name and the figures.
TextEntry TextOf(RunWarningKind warning) {
  // RunResult::Warnings picks its counter by the same value, so a kind's text and its figures stay
  // together as long as both use the enum unchanged.
  return kWarnings[static_cast<std::size_t>(warning)].text;
}

// Gives the text unfilled. A failure's cause goes through here twice: the constructor of
// RunFailure that takes a TableCause formats the English form at once, and RunFailureCause later
// looks up the same entry and formats the form in the wanted language. Both use the stored values,
// so a kCause text must make sense in either language with the same list.
TextEntry TextOf(RunText text) { return kTexts[static_cast<std::size_t>(text)].text; }

// Builds a new vector at each call, in a fixed order: messages, warnings, texts, framework texts.
// The keys are left out, and beyond the messages a place in the vector is not an enumerator's
// value: after 22 messages the first warning is at index 22, and after 5 warnings the first row of
// kTexts is at 27. Equal wordings are not merged, and a Japanese text alone does not identify an
// entry: kInfoSizes and kInfoSize share one, with "sizes" and "size" as their English forms.
std::vector<TextEntry> AllTextEntries() {
  std::vector<TextEntry> entries;
  // Takes in the rows of kFileReport and kMemoryReport too, although RunFailureText does not word
  // those failures from this table.
  for (const auto& entry : kMessages) entries.push_back(entry.text);
  // The patterns go in as they stand, with their placeholders, so an entry from here on may still
  // need Format before it can be shown.
  for (const auto& entry : kWarnings) entries.push_back(entry.text);
  // The help texts are among these, so an entry can be anything from a single separator to several
  // pages with line breaks.
  for (const auto& entry : kTexts) entries.push_back(entry.text);
  // FrameworkText is a type of its own with the same two forms, so each entry is put together from
  // its fields, as EntryOf does in run_failure.cpp. The order inside the braces matters: the shown
  // form comes first, then the English one, as in the tables above.
  for (const FrameworkText& text : AllFrameworkTexts()) entries.push_back({text.shown, text.english});
  return entries;
}

// For callers that write the values in place, as WarningText does with the results of
// std::to_string. The views have to stay valid only until the call returns: each is copied into a
// string, and the result is a new string that refers to none of them. Temporaries in the argument
// list live long enough for that.
std::string Format(std::string_view text, std::initializer_list<std::string_view> values) {
  // A vector argument selects the other overload, so this does not call itself, and the
  // replacement rules exist only once. The order is kept: the first value of the list is the one
  // for %1.
  return Format(text, std::vector<std::string>(values.begin(), values.end()));
}

// Replaces %1 to %9 by the values, in one pass from left to right. With "file %1 of %2" and the
// values 3 and 12, the loop copies "file ", puts 3 in for %1, copies " of " and puts 12 in for %2,
// which gives "file 3 of 12". The same placeholder may occur more than once, and the numbers may
// come in any order. Nothing here fails: whatever is not a placeholder with a value is copied as
// it stands.
std::string Format(std::string_view text, const std::vector<std::string>& values) {
  // The result grows apart from text, and only text is searched. A % that comes in with a value,
  // as in a file named 50%2.frm, is therefore kept as it is and not replaced by the second value.
  std::string out;
  // Goes by bytes, not characters. That suits Japanese text in UTF-8, where every byte of a
  // multi-byte character is 0x80 or above and so cannot be taken for a % or a digit.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // At the last byte there is no following one to read, so '\0' stands in for it. It is not a
    // digit, which means that a % at the very end of the text is copied like any other character.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // Worked out before next is known to be a digit. '1' to '9' give 0 to 8, the index of the
    // value; for a next below '1', such as '0' or the '\0' of the last byte, the difference is
    // negative and wraps to a huge number. That does no harm, because n serves as an index only
    // once the tests below have passed.
    const std::size_t n = static_cast<std::size_t>(next - '1');
    // Only one digit counts, so a text can use nine values at most, and %10 is the first value
    // followed by a 0. The last test keeps the index inside values: with two values given, %3
    // stays in the text. A % before anything but 1 to 9 is ordinary text and needs no escape, but
    // doubling it does not protect a placeholder: %%1 becomes a % followed by the first value.
    if (text[i] == '%' && next >= '1' && next <= '9' && n < values.size()) {
      out += values[n];
      // Steps onto the digit, and the loop's own step then goes past it. Without this line the
      // digit would be copied after the value, and %1 with the value 3 would come out as 31.
      ++i;
    } else {
      // Also takes the % of a placeholder without a value. Only the % is copied in this round and
      // its digit in the next, so the placeholder appears unchanged in the result.
      out += text[i];
    }
  }
  // An empty text gives an empty string. Values that no placeholder names are dropped without
  // notice; WarningText relies on this when it passes the first and last position to texts such as
  // kCompletedWithBlack that show only the count.
  return out;
}
