#include "convert/run_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(RunTexts, EveryRunMessageHasItsTextAndAnEnglishForm) {
  std::set<std::string_view> shown;
  for (int key = 0; key <= static_cast<int>(RunMessage::kMemoryReport); ++key) {
    SCOPED_TRACE(key);
    const auto message = static_cast<RunMessage>(key);
    const TextEntry text = TextOf(message);
    EXPECT_FALSE(text.english.empty());
    const bool framework =
        message == RunMessage::kFileReport || message == RunMessage::kMemoryReport;
    EXPECT_EQ(text.shown.empty(), framework);
    if (!framework) {
      EXPECT_TRUE(shown.insert(text.shown).second);
    }
  }
  EXPECT_EQ(Shown(RunMessage::kFrmOpen), "FRMファイルオープンエラー発生です");
  EXPECT_EQ(Shown(RunMessage::kFrameDecoderClose), "ビデオストリームクローズエラー発生です");
  EXPECT_EQ(Shown(RunText::kCompleted), "正常終了しました");
}

TEST(RunTexts, FormatPutsTheValuesInTheirPlaces) {
  EXPECT_EQ(Format(Shown(RunText::kFramesWritten), {"a.avi", "3"}), "a.avi: 3 フレーム");
  EXPECT_EQ(Format(Shown(RunWarningKind::kDamagedChunk), {"s.avi", "2", "5", "9"}),
            "警告: s.avi: 2 フレームは壊れたチャンクから絵が得られず、前のフレームを繰り返しました "
            "(位置 5〜9)");
  EXPECT_EQ(Format("%2 %1 %3 100%", {"x", "y"}), "y x %3 100%");
}
