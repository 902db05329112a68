#pragma once

#include <string_view>

// The runs' message texts.
namespace run_message {
inline constexpr std::string_view kFrmOpen = "FRMファイルオープンエラー発生です";
inline constexpr std::string_view kFrmFormat = "FRMファイル形式エラー発生です";
inline constexpr std::string_view kFrameRate = "フレームレート設定エラー発生です";
inline constexpr std::string_view kPictureType = "ピクチャタイプ指定エラー発生です";
inline constexpr std::string_view kBadDestination = "変換先ファイル名が不正です";
inline constexpr std::string_view kAviOpen = "AVIファイルオープンエラー発生です";
inline constexpr std::string_view kAviStreamCreate = "AVIファイルストリーム作成エラー発生です";
inline constexpr std::string_view kAviStreamFormat = "AVIファイルストリーム設定エラー発生です";
inline constexpr std::string_view kAviStreamWrite = "AVIファイルストリーム変換エラー発生です";
inline constexpr std::string_view kAviInfo = "AVIファイル情報取得エラー発生です";
inline constexpr std::string_view kNoVideoStream =
    "AVIファイルにビデオストリーム取得エラー発生です";
inline constexpr std::string_view kGetStream = "AVIストリーム取得エラー発生です";
inline constexpr std::string_view kStreamInfo = "AVIストリーム情報取得エラー発生です";
inline constexpr std::string_view kFrameDecoderOpen = "ビデオストリームオープンエラー発生です";
inline constexpr std::string_view kGetFrame = "ビデオストリーム内フレーム取得エラー発生です";
inline constexpr std::string_view kFrmHeaderWrite = "FRMヘッダーライトエラー発生です";
inline constexpr std::string_view kUnsupported = "AVIファイル未サポートエラー発生です";
inline constexpr std::string_view kFrmDataWrite = "FRMデータライトエラー発生です";
inline constexpr std::string_view kFrameDecoderClose = "ビデオストリームクローズエラー発生です";
}  // namespace run_message

// Shows one of the runs' messages: OK button, exclamation icon.
void ShowRunMessage(std::string_view text);
