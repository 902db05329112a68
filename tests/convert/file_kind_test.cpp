/*
 * Checks how a path is sorted into FRM, AVI or unknown by its name alone, and which pairs of
 * source and destination kinds a conversion accepts. The first test walks a table of paths; the
 * second feeds the resulting kinds in pairs to the check and expects an error text, or nothing for
 * a valid pair.
 */
#include "convert/file_kind.h"

#include <gtest/gtest.h>

#include "convert/conversion_checks.h"

TEST(FileKindOfPath, LastExtensionFirstThenSubstringOfTheFileNameIgnoringCase) {
  // In "clip.avi.frmx" the extension decides nothing and the name holds both substrings, so FRM
  // wins. Directories do not count: "x.avi.d/out" stays unknown.
  struct Case {
    const char* path;
    FileKind kind;
  } const cases[] = {
      {"", kFileKindUnknown},
      {"/clips/take.frm", kFileKindFrm},
      {"/clips/take.avi", kFileKindAvi},
      {"/clips/take.FRM", kFileKindFrm},
      {"/clips/take.Avi", kFileKindAvi},
      {"CAP.FRM", kFileKindFrm},
      {"/clips/take.frm.d/out.avi", kFileKindAvi},
      {"/clips/backup.frm.old/take.AVI", kFileKindAvi},
      {"/clips/take.avi.frm", kFileKindFrm},
      {"/clips/take.AVI.Frm", kFileKindFrm},
      {"cap.frm.avi", kFileKindAvi},  // the last extension decides
      {"cap.FRM.Avi", kFileKindAvi},
      {"cap.frm.old.avi", kFileKindAvi},
      {"/clips/clip.frmx", kFileKindFrm},  // neither extension: ".frm" before ".avi"
      {"/clips/clip.avi.frmx", kFileKindFrm},
      {"/clips/clip.frm.avix", kFileKindFrm},
      {"/clips/clip.avi.bak", kFileKindAvi},
      {"/clips/x.avi.d/out", kFileKindUnknown},
      {"/clips/x.frm/", kFileKindUnknown},
      {"/clips/.fr", kFileKindUnknown},
      {"/クリップ/撮影.frm", kFileKindFrm},
      {"/クリップ/撮影", kFileKindUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(FileKindOfPath(c.path), c.kind) << c.path;
}

// With both kinds unknown the source is the one reported. Two known but equal kinds blame the
// destination's type.
TEST(CheckFileKinds, FirstFailingCheckInOrder) {
  EXPECT_EQ(CheckFileKinds(kFileKindUnknown, kFileKindUnknown), "変換元ファイル名が不正です");
  EXPECT_EQ(CheckFileKinds(kFileKindFrm, kFileKindUnknown), "変換先ファイル名が不正です");
  EXPECT_EQ(CheckFileKinds(kFileKindFrm, kFileKindFrm), "変換先ファイルのタイプが不正です");
  EXPECT_EQ(CheckFileKinds(kFileKindAvi, kFileKindAvi), "変換先ファイルのタイプが不正です");
  EXPECT_EQ(CheckFileKinds(kFileKindFrm, kFileKindAvi), std::nullopt);
  EXPECT_EQ(CheckFileKinds(kFileKindAvi, kFileKindFrm), std::nullopt);
}
