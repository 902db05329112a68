// What the main dialog proposes by itself: the destination beside a source
// named alone, and the folder a file chooser starts in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/chooser_folder.h"
#include "ui/proposed_destination.h"

namespace {

using ui_test::TempDir;

TEST(ProposedDestination, TheOtherKindBesideTheSourceOnlyWhenNoSuchFileExists) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("撮影 日"));
  std::ofstream(dir.Path("kept.avi")) << "AVI";
  std::filesystem::create_directory(dir.Path("folder.frm"));
  std::filesystem::create_symlink(dir.Path("nowhere"), dir.Path("link.avi"));
  struct Case {
    std::string source;
    std::optional<std::string> proposal;
  };
  const std::vector<Case> cases = {
      {dir.Path("撮影 日/take 1.frm"), dir.Path("撮影 日/take 1.avi")},
      {dir.Path("clip.avi"), dir.Path("clip.frm")},
      {"take1.frm", "take1.avi"},  // relative, as typed
      {dir.Path("kept.frm"), std::nullopt},
      {dir.Path("folder.avi"), std::nullopt},  // a folder of that name
      {dir.Path("link.frm"), std::nullopt},    // a link, even to nothing
      {dir.Path("notes.txt"), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposedDestination(c.source), c.proposal) << c.source;
  EXPECT_EQ(ui_test::ReadBytes(dir.Path("kept.avi")).size(), 3u);
}

TEST(ChooserStartFolder, OwnFieldsFolderElseTheOtherOneElseTheWorkingFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("in 撮影"));
  std::filesystem::create_directory(dir.Path("out"));
  const std::string working = std::filesystem::current_path().string();
  struct Case {
    std::string own, other, folder;
  };
  const std::vector<Case> cases = {
      {dir.Path("in 撮影/a.frm"), dir.Path("out/b.avi"), dir.Path("in 撮影")},
      {dir.Path("in 撮影/not yet.avi"), "", dir.Path("in 撮影")},  // the file need not exist
      {dir.Path("out"), "", dir.Path("out")},                      // a folder is its own
      {"", dir.Path("out/b.avi"), dir.Path("out")},
      {dir.Path("gone/a.frm"), dir.Path("out/b.avi"), dir.Path("out")},
      {dir.Path("gone/a.frm"), dir.Path("gone/b.avi"), working},
      {"a.frm", "", working},  // relative: from the working folder
      {"", "", working},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooserStartFolder(c.own, c.other), c.folder) << c.own << " | " << c.other;
}

}  // namespace
