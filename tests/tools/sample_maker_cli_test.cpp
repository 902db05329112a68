// torvex-make-sample run as a program: its options, the type names it takes
// and why it refuses one.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "frame/picture_type.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/system_reason.h"

using namespace convert_test;
namespace fs = std::filesystem;

// Runs the torvex-make-sample binary through the shell inside a temporary folder and compares its
// exit code, output and written files with what is expected. The table of arguments comes first,
// because the folder must hold nothing but the error log after it; the runs that succeed and leave
// files follow. Those files are read back and their frame headers counted, and for the type names
// the stored picture type is compared too.
TEST(SampleMakerCommandLine, RefusalsSayWhy) {
  const TempDir dir;
  struct Case {
    std::string arguments;
    int exit;
    const char* out;  // contained in standard output
    std::string err;  // contained in standard error
  } const cases[] = {
      {"--help", 0, "--frames N", ""},
      {"-h", 0, "--version", ""},
      {"--version", 0, "torvex-make-sample 1.1.0.0\n", ""},
      {"--frames 0 x.frm", 2, "", "フレーム数は 1 以上の整数で指定して下さい: 0\n"},
      {"--frames -3 x.frm", 2, "", "フレーム数は 1 以上の整数で指定して下さい: -3\n"},
      {"--size 64 x.frm", 2, "", "大きさは WxH (どちらも 1 以上の整数) で指定して下さい: 64\n"},
      {"--type BAYER x.frm", 2, "", "不明なピクチャタイプです: BAYER\n"},
      {"--bogus x.frm", 2, "", "不明なオプションです: --bogus\n"},
      {"x.frm --type", 2, "", "--type に値がありません\n"},
      {"", 2, "", "書き込む FRM ファイルを指定して下さい\n"},
      {"x.frm y.frm", 2, "", "書き込むファイルは 1 つだけです: y.frm\n"},
      {"x.avi", 2, "", "torvex-make-sample: FRM ファイルの名前ではありません: x.avi\n"},
      {"x.frm.avi", 2, "", "FRM ファイルの名前ではありません: x.frm.avi\n"},
      {"frames.frm.d/x", 2, "", "ではありません: frames.frm.d/x\n"},
      // A disk that fills up: files held to a few KiB; the file is removed.
      {"--size 64x64 --frames 4 full.frm", 1, "",
       "torvex-make-sample: full.frm: " + torvex_test::SystemReason(EFBIG, "ja_JP.UTF-8") + "\n"},
  };
  for (const Case& c : cases) {
    int status = -1;
    // Ignoring XFSZ carries over to the started program, so a write past the ulimit fails with
    // EFBIG instead of killing it. Even at one byte a pixel, four 64x64 frames need 16384 bytes,
    // well over the limit of 4 blocks. The arguments go in unquoted so that the shell splits them
    // into words.
    const std::string out = RunCommand(
        "cd " + Quote(dir.Path("")) + " && trap '' XFSZ && ulimit -f 4 && " +
            Quote(TORVEX_MAKE_SAMPLE) + " " + c.arguments + " 2>" + Quote(dir.Path("err.txt")),
        &status);
    const std::vector<uint8_t> err = ReadBytes(dir.Path("err.txt"));
    const std::string errText(err.begin(), err.end());
    // Had RunCommand left status at -1, WEXITSTATUS would give 255, which matches no row.
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.arguments;
    EXPECT_NE(out.find(c.out), std::string::npos) << c.arguments << "\n" << out;
    EXPECT_NE(errText.find(c.err), std::string::npos) << c.arguments << "\n" << errText;
    // Exit code 2 marks a refused command line, which must also point to the help; the full disk
    // ends with 1 and is not held to that.
    if (c.exit == 2) {
      EXPECT_NE(errText.find("torvex-make-sample --help"), std::string::npos) << c.arguments;
    }
  }
  // err.txt comes from the shell's own redirection. Anything else here would be a file made by a
  // refused run, or a full.frm left half written.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"err.txt"});

  int status = -1;
  // After "--" the next word is taken as the file name, and the extension may be in capitals.
  RunCommand("cd " + Quote(dir.Path("")) + " && " + Quote(TORVEX_MAKE_SAMPLE) +
                 " --type raw-8 --size 4x2 --frames 2 -- CAP.FRM",
             &status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("CAP.FRM"))).size(), 2u);

  // The type names torvex-convert takes, short forms included.
  const std::pair<const char*, PictureType> names[] = {
      {"uyvy", PictureType::kUyvy8}, {"YUY2", PictureType::kYuy2_8},
      {"Yvyu", PictureType::kYvyu8}, {"vyuy-8", PictureType::kVyuy8},
      {"7", PictureType::kRaw12},
  };
  // Each run writes the same typed.frm, so finding one header also shows that the file was
  // replaced and not appended to.
  for (const auto& [name, type] : names) {
    RunCommand("cd " + Quote(dir.Path("")) + " && " + Quote(TORVEX_MAKE_SAMPLE) + " --type " +
                   name + " --size 4x2 --frames 1 typed.frm",
               &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << name;
    const std::vector<FrmFrameHeader> headers = FrmHeaders(ReadBytes(dir.Path("typed.frm")));
    ASSERT_EQ(headers.size(), 1u) << name;
    EXPECT_EQ(headers[0].pictureType, static_cast<int32_t>(type)) << name;
  }
}
