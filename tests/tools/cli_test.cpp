// torvex-convert run as a program: arguments, exit status, what it prints.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

#include "convert/frame_rate.h"
#include "frame/frm_picture_encode.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

class CliTest : public testing::Test {
 protected:
  // Runs the converter with the arguments (shell words) from the test folder.
  Result Run(const std::string& arguments) {
    const std::string out = dir.Path("stdout.txt");
    const std::string err = dir.Path("stderr.txt");
    const std::string command = "cd " + Quote(dir.Path("")) + " && " + Quote(TORVEX_CONVERT_PATH) +
                                " " + arguments + " >" + Quote(out) + " 2>" + Quote(err) +
                                " </dev/null";
    const int status = std::system(command.c_str());
    Result result;
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Text(out);
    result.err = Text(err);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  static std::string Text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void WriteFrm(const std::string& name, int frames) {
    std::vector<FrmRecord> records;
    for (int f = 0; f < frames; ++f) {
      std::vector<uint8_t> samples(8 * 4);
      std::iota(samples.begin(), samples.end(), static_cast<uint8_t>(f * 50));
      records.push_back(Raw8Record(8, 4, samples));
    }
    WriteBytes(dir.Path(name), FrmBytes(records));
  }

  TempDir dir;
};

}  // namespace

TEST_F(CliTest, HelpAndVersionOnStandardOutput) {
  Result result = Run("--version");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "torvex-convert 1.1.0.0\n");
  EXPECT_EQ(result.err, "");
  result = Run("--help");
  EXPECT_EQ(result.exit, 0);
  EXPECT_NE(result.out.find("--no-flip"), std::string::npos);
  EXPECT_NE(result.out.find("--force"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST_F(CliTest, WrongUsageExitsWithTwo) {
  for (const char* arguments : {"", "in.frm", "--type BAYER in.frm out.avi", "--bogus a b"}) {
    const Result result = Run(arguments);
    EXPECT_EQ(result.exit, 2) << arguments;
    EXPECT_EQ(result.out, "") << arguments;
    EXPECT_NE(result.err.find("使い方: torvex-convert"), std::string::npos) << arguments;
  }
  const std::pair<const char*, const char*> checks[] = {
      {"in.txt out.avi", "変換元ファイル名が不正です\n"},
      {"in.frm out", "変換先ファイル名が不正です\n"},
      {"in.frm out.frm", "変換先ファイルのタイプが不正です\n"},
      {"in.avi out.avi", "変換先ファイルのタイプが不正です\n"},
  };
  for (const auto& [arguments, message] : checks) {
    const Result result = Run(arguments);
    EXPECT_EQ(result.exit, 2) << arguments;
    EXPECT_EQ(result.err, message) << arguments;
  }
}

TEST_F(CliTest, ConvertsBothWaysQuietlyWhenNotATerminal) {
  WriteFrm("in.frm", 3);
  Result result = Run("--fps 29.97 --no-flip --type RAW-8 in.frm out.avi");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::optional<AviContent> avi = ReadAvi(dir.Path("out.avi"));
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->rate, FrameRateMilliFromText("29.97"));
  ASSERT_EQ(avi->frames.size(), 3u);
  // Without the flip the first FRM row is the first bitmap row.
  EXPECT_EQ(avi->frames[1][0], 50);

  result = Run("--type RAW-8 --no-flip out.avi back.frm");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.err, "");
  // Each grey sample comes back as the luma of its grey; the records gain
  // their fill to 64 bytes.
  const std::vector<uint8_t> back = ReadBytes(dir.Path("back.frm"));
  const std::vector<uint8_t> in = ReadBytes(dir.Path("in.frm"));
  ASSERT_EQ(back.size(), 3u * (40 + 64));
  for (std::size_t f = 0; f < 3; ++f) {
    for (std::size_t p = 0; p < 32; ++p) {
      const uint8_t grey = in[f * 72 + 40 + p];
      EXPECT_EQ(back[f * 104 + 40 + p], RgbToYuv(grey, grey, grey).y) << f << " " << p;
    }
  }
}

TEST_F(CliTest, ExistingDestinationsNeedForce) {
  WriteFrm("in.frm", 1);
  WriteBytes(dir.Path("out.avi"), {'k', 'e', 'e', 'p'});
  Result result = Run("in.frm out.avi");
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err,
            "変換先ファイルが既に存在します: out.avi（上書きするには --force を指定して下さい）\n");
  EXPECT_EQ(ReadBytes(dir.Path("out.avi")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Run("--force in.frm out.avi").exit, 0);
  EXPECT_TRUE(ReadAvi(dir.Path("out.avi")));

  WriteBytes(dir.Path("back.frm"), {'k'});
  result = Run("out.avi back.frm");
  EXPECT_EQ(result.exit, 1);
  EXPECT_NE(result.err.find("--force"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir.Path("back.frm")), std::vector<uint8_t>{'k'});
  EXPECT_EQ(Run("--force out.avi back.frm").exit, 0);
}

TEST_F(CliTest, FailuresExitWithOne) {
  Result result = Run("missing.frm out.avi");
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err, "FRMファイルオープンエラー発生です\n");

  WriteFrm("in.frm", 1);
  ASSERT_EQ(Run("in.frm out.avi").exit, 0);
  result = Run("--type none out.avi back.frm");
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err, "ピクチャタイプ指定エラー発生です\n");
  EXPECT_FALSE(fs::exists(dir.Path("back.frm")));

  result = Run("--fps 0 in.frm zero.avi");
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err, "フレームレート設定エラー発生です\n");
}

TEST_F(CliTest, AnExceptionPrintsTheFrameworkText) {
  // Reading address 0 of the process's own memory fails with EIO.
  fs::create_symlink("/proc/self/mem", dir.Path("mem.frm"));
  const Result result = Run("mem.frm out.avi");
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err,
            dir.Path("mem.frm") + " へのアクセス中にハードウェア I/O エラーが報告されました。\n");
  EXPECT_FALSE(fs::exists(dir.Path("out.avi")));
}

TEST_F(CliTest, ProgressOnlyOnATerminal) {
  if (!HaveProgram("script")) GTEST_SKIP() << "no script(1) to give a terminal";
  WriteFrm("in.frm", 4);
  const std::string transcript = RunCommand("cd '" + dir.Path("") + "' && script -qec \"'" +
                                            TORVEX_CONVERT_PATH "' in.frm out.avi\" /dev/null");
  EXPECT_NE(transcript.find("] 0/4"), std::string::npos) << transcript;
  EXPECT_TRUE(ReadAvi(dir.Path("out.avi")));
}
