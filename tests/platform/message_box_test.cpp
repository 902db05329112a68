/*
 * Checks both routes of a message box: by default its text goes to standard error and the answer
 * is IDOK, while an installed handler takes over and its return value becomes the answer.
 */
#include "platform/message/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(AfxMessageBox, DefaultPrintsOneLineToStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(AfxMessageBox("FRMファイルオープンエラー発生です", MB_OK | MB_ICONEXCLAMATION), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "FRMファイルオープンエラー発生です\n");
}

TEST(AfxMessageBox, HandlerReceivesTextAndTypeUntilRestored) {
  std::vector<std::pair<std::string, unsigned>> shown;
  // The handler refers to the local `shown`, so the previous one must be put back before this test
  // returns.
  const MessageBoxHandler previous =
      SetMessageBoxHandler([&](const std::string& text, unsigned type) {
        shown.emplace_back(text, type);
        return IDCANCEL;
      });
  EXPECT_EQ(AfxMessageBox("a", MB_ICONEXCLAMATION), IDCANCEL);
  EXPECT_EQ(AfxMessageBox("b"), IDCANCEL);
  SetMessageBoxHandler(previous);
  testing::internal::CaptureStderr();
  AfxMessageBox("c");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "c\n");
  const std::vector<std::pair<std::string, unsigned>> expected = {{"a", MB_ICONEXCLAMATION},
                                                                  {"b", MB_OK}};
  EXPECT_EQ(shown, expected);
}
