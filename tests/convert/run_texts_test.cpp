/*
 * Checks the table of texts that runs show, in Japanese and English, and the ways text is built
 * from it. Entries are looked up by message, warning or file cause, Format puts values into their
 * numbered places, and RunFailureText and RunFailureCause apply this to a failure in the language
 * their callback picks. Several tests gather AllTextEntries into a map keyed by the English form,
 * so that form has to identify an entry.
 */
#include "convert/run_texts.h"

#include <gtest/gtest.h>

#include "convert/run_failure.h"
#include "platform/file/exceptions.h"

#include <map>
#include <set>
#include <string>

TEST(RunTexts, EveryRunMessageHasItsTextAndAnEnglishForm) {
  std::set<std::string_view> shown;
  // Relies on the enum running without gaps from 0 to kMemoryReport; a message placed after that
  // one would not be tested.
  for (int key = 0; key <= static_cast<int>(RunMessage::kMemoryReport); ++key) {
    SCOPED_TRACE(key);
    const auto message = static_cast<RunMessage>(key);
    const TextEntry text = TextOf(message);
    EXPECT_FALSE(text.english.empty());
    // These two have no shown text of their own in the table, since their wording comes from the
    // framework.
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

// The message catalogue is made from these entries: an English form names
// one Japanese form only.
TEST(RunTexts, EachEnglishFormHasOneJapaneseForm) {
  std::map<std::string_view, std::string_view> japanese;
  for (const TextEntry& entry : AllTextEntries()) {
    EXPECT_FALSE(entry.english.empty());
    if (entry.shown.empty()) continue;
    // emplace leaves an existing entry alone, so `known` points to the first Japanese form seen,
    // and a second, different one fails the comparison.
    const auto [known, added] = japanese.emplace(entry.english, entry.shown);
    EXPECT_EQ(known->second, entry.shown) << entry.english;
  }
  EXPECT_EQ(japanese.at("FRM file open error"), "FRMファイルオープンエラー発生です");
}

TEST(RunTexts, FormatPutsTheValuesInTheirPlaces) {
  EXPECT_EQ(Format(Shown(RunText::kSummary), {"1", "2", "3", "4", "5", "6.0"}),
            "変換 1、失敗 2、スキップ 3、4 フレーム、5 バイト、6.0 秒");
  EXPECT_EQ(Format(Shown(RunWarningKind::kDamagedChunk), {"s.avi", "2", "5", "9"}),
            "s.avi: 警告: 2 フレームは壊れたチャンクから絵が得られず、前のフレームを繰り返しました "
            "(位置 5〜9)");
  // A place without a value stays as written, here %3, and so does a percent sign with no number
  // after it.
  EXPECT_EQ(Format("%2 %1 %3 100%", {"x", "y"}), "y x %3 100%");
}

// The framework's reports: the shown text as the framework gives it, the
// English form for other languages, both with the file put in, and both in
// the catalogue's entries.
TEST(RunTexts, FrameworkReportsHaveEnglishFormsInTheCatalogue) {
  const auto english = [](TextEntry text) { return std::string(text.english); };
  RunFailure disk(RunMessage::kFileReport, "/a/b.frm");
  disk.fileCause = CFileException::diskFull;
  RunFailure unnamed(RunMessage::kFileReport);
  unnamed.fileCause = CFileException::hardIO;
  const RunFailure memory(RunMessage::kMemoryReport);
  const struct {
    // Held by reference, so the failures above must outlive the table.
    const RunFailure& failure;
    std::string shown;
    std::string english;
  } cases[] = {
      {disk, "/a/b.frm へのアクセス中にディスクがいっぱいになりました。",
       "Disk full while accessing /a/b.frm."},
      {unnamed, "無題のファイル へのアクセス中にハードウェア I/O エラーが報告されました。",
       "A hardware I/O error was reported while accessing an unnamed file."},
      {memory, "メモリが不足しています。", "Out of memory."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunFailureText(c.failure), c.shown);
    EXPECT_EQ(RunFailureText(c.failure, english), c.english);
  }
  EXPECT_EQ(RunFailureText(disk), CFileException(CFileException::diskFull, "/a/b.frm").GetErrorMessage());
  std::map<std::string_view, std::string_view> catalogue;
  for (const TextEntry& entry : AllTextEntries()) catalogue.emplace(entry.english, entry.shown);
  // Walks the causes as consecutive integers, so it depends on none being the first and endOfFile
  // the last.
  for (int cause = CFileException::none; cause <= CFileException::endOfFile; ++cause) {
    const FrameworkText text = FileCauseText(cause);
    // Every cause but none names the file.
    EXPECT_EQ(text.english.find("%1") != std::string_view::npos, cause != CFileException::none)
        << cause;
    // operator[] gives an empty view for a missing key, so a cause absent from the catalogue fails
    // against its shown text.
    EXPECT_EQ(catalogue[text.english], text.shown) << cause;
  }
  EXPECT_EQ(catalogue["Out of memory."], "メモリが不足しています。");
}

// A cause of the table's: its English form for the run's result, its
// words in any language for the lines.
TEST(RunTexts, ACauseOfTheTableTakesTheLanguageAsked) {
  // The values fill the record, byte offset and width in the text. The failure keeps the cause in
  // a form that can be put into another language later, besides the English string made at once.
  const RunFailure failure(RunMessage::kFrmFormat, "a.frm",
                           TableCause{RunText::kCauseRecordWidth, {"3", "312", "-1"}});
  EXPECT_EQ(failure.cause, "record 3 at byte 312: width -1");
  EXPECT_EQ(RunFailureCause(failure, [](TextEntry text) { return std::string(text.shown); }),
            "レコード 3 (バイト位置 312): 幅 -1");
  // A cause given as a plain string has no table entry, so the callback cannot change it.
  const RunFailure plain(RunMessage::kFrmOpen, "a.frm", std::string("as found"));
  EXPECT_EQ(RunFailureCause(plain, [](TextEntry text) { return std::string(text.shown); }),
            "as found");
}
