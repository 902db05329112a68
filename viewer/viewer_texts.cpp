/*
 * Holds each text in English and Japanese and returns the one for the current language. A
 * ViewerText value is itself the index into kTexts, so the table and the enum must change together
 * and keep the same order. The language is a single flag that Text reads on every call, so
 * changing it later does not touch strings already handed to widgets.
 */
#include "viewer/viewer_texts.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// In menu texts an & marks the shortcut letter, and %1 and %2 are places for QString::arg, so both
// languages must keep the same places.
struct Entry {
  const char* english;
  const char* japanese;
};

// In the order of ViewerText.
constexpr std::array kTexts = {
    Entry{"&File", "ファイル(&F)"},
    Entry{"&Open…", "開く(&O)…"},
    Entry{"Open a second file to &compare…", "比較するファイルを開く(&C)…"},
    Entry{"&Export frame as PNG…", "フレームを PNG で書き出す(&E)…"},
    Entry{"Cop&y frame", "フレームをコピー(&Y)"},
    Entry{"Con&vert…", "変換(&V)…"},
    Entry{"&Quit", "終了(&Q)"},
    Entry{"&View", "表示(&V)"},
    Entry{"Zoom &in", "拡大(&I)"},
    Entry{"Zoom &out", "縮小(&O)"},
    Entry{"&Fit to window", "ウィンドウに合わせる(&F)"},
    Entry{"&Actual pixels", "等倍(&A)"},
    Entry{"Flip &vertically", "上下反転(&V)"},
    Entry{"&Type", "ピクチャタイプ(&T)"},
    Entry{"The record's own type", "レコードのタイプ"},
    Entry{"&Bayer", "ベイヤー(&B)"},
    Entry{"Grey (no mosaic)", "グレー(モザイクなし)"},
    Entry{"&Compare", "比較(&C)"},
    Entry{"Side by side", "並べて表示"},
    Entry{"Difference", "差分"},
    Entry{"Pair frames by position", "位置でフレームを対応付ける"},
    Entry{"Pair frames by frame number", "フレーム番号で対応付ける"},
    Entry{"&Play", "再生(&P)"},
    Entry{"Play / pause", "再生 / 一時停止"},
    Entry{"fps", "fps"},
    Entry{"Go to (record, or #frame number):", "移動 (レコード、または #フレーム番号):"},
    Entry{"Width", "幅"},
    Entry{"Height", "高さ"},
    Entry{"Picture type", "ピクチャタイプ"},
    Entry{"Bit depth", "ビット深度"},
    Entry{"Frame number", "フレーム番号"},
    Entry{"Data size", "データサイズ"},
    Entry{"Reserved", "予約"},
    Entry{"Offset", "オフセット"},
    Entry{"Codec", "コーデック"},
    Entry{"Position", "位置"},
    Entry{"Records", "レコード"},
    Entry{"walking…", "走査中…"},
    Entry{"gap in the frame numbers", "フレーム番号の欠落"},
    Entry{"size change", "サイズの変化"},
    Entry{"type change", "タイプの変化"},
    Entry{"cut short", "途中で切れている"},
    Entry{"PSNR", "PSNR"},
    Entry{"largest difference", "最大差"},
    Entry{"raw samples", "生サンプル"},
    Entry{"decoded B, G, R", "デコード後の B, G, R"},
    Entry{"differs", "相違"},
    Entry{"Cannot open %1: %2", "%1 を開けません: %2"},
    Entry{"No picture: %1", "画像なし: %1"},
    Entry{"Captures", "キャプチャ"},
    Entry{"PNG images", "PNG 画像"},
    Entry{"Cannot write %1", "%1 に書き込めません"},
    Entry{"No frame", "フレームなし"},
};
// Catches a missing or extra entry, but not two entries swapped.
static_assert(kTexts.size() == static_cast<std::size_t>(ViewerText::kNoFrame) + 1);

// Set before main runs, which works because UserWantsJapanese reads the environment and depends on
// no other static object.
bool japanese = UserWantsJapanese();

}  // namespace

bool UserWantsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is not empty decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives
    // English.
    if (value != nullptr && *value != '\0') return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

void SetViewerJapanese(bool wanted) { japanese = wanted; }

QString Text(ViewerText text) {
  const Entry& entry = kTexts[static_cast<std::size_t>(text)];
  return QString::fromUtf8(japanese ? entry.japanese : entry.english);
}
