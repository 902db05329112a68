// torvex-convert run as a program: arguments, exit status, what it prints.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <random>
#include <regex>
#include <sstream>
#include <map>

#include "convert/frame_rate.h"
#include "frame/frm_picture_encode.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/avi_files.h"
#include "tests/support/avi_stream_format.h"
#include "tests/support/system_reason.h"

using namespace convert_test;
using torvex_test::SystemReason;
namespace fs = std::filesystem;

namespace {

// The system's reasons come in the user's language, as the C library
// translates them.
const std::string kJaNoFile = SystemReason(ENOENT, "ja_JP.UTF-8");

// What one run left behind. An exit of -1 marks a run whose shell did not exit normally, a value
// no test expects, so it cannot pass for one of the converter's own statuses.
struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

// Gives every test a fresh folder and runs the converter inside it, so that arguments and messages
// hold short relative names. The test process itself does not change its directory: whatever it
// reads, writes or checks on its own has to go through dir.Path.
class CliTest : public testing::Test {
 protected:
  // Runs the converter with the arguments (shell words) from the test folder,
  // in the locale given, else in the one of the test's environment.
  Result Run(const std::string& arguments, const std::string& locale = "") {
    // The two logs lie in the test folder itself, next to the converter's files. They are removed
    // again once read, so that a listing of the folder, as
    // CommandLinesWithTheirStatusesAndMessages makes one, shows just what the test and the
    // converter put there.
    const std::string out = dir.Path("stdout.txt");
    const std::string err = dir.Path("stderr.txt");
    // An assignment in front of the command holds for the converter alone. With no locale given
    // nothing is set, and the language of the messages is that of the environment the tests run
    // in; the tests that expect Japanese without naming a locale depend on that.
    const std::string environment = locale.empty() ? "" : "LC_ALL=" + locale + " ";
    // The arguments go in unquoted, so the shell splits them into words and expands patterns such
    // as caf*.frm; a name with blanks has to be quoted by the caller. Input comes from /dev/null,
    // so a run that reads standard input sees its end at once instead of waiting.
    const std::string command = "cd " + Quote(dir.Path("")) + " && " + environment +
                                Quote(TORVEX_CONVERT_PATH) +
                                " " + arguments + " >" + Quote(out) + " 2>" + Quote(err) +
                                " </dev/null";
    const int status = std::system(command.c_str());
    Result result;
    // std::system gives a wait status, in which the exit code is packed: an exit with 2 arrives as
    // 512 on Linux. Comparing it unpacked with 1 or 2 would fail.
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Text(out);
    result.err = Text(err);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  // Reads through the stream buffer, which keeps blanks, newlines and zero bytes as they are, so
  // it also serves for an AVI caught in stdout.txt. A file that cannot be opened gives an empty
  // string, not a failure.
  static std::string Text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Writes `frames` RAW-8 records of 8 x 4, each 40 bytes of header and 32 samples, 72 bytes in
  // all. Tests count on that stride when they reach into the file.
  void WriteFrm(const std::string& name, int frames) {
    std::vector<FrmRecord> records;
    for (int f = 0; f < frames; ++f) {
      std::vector<uint8_t> samples(8 * 4);
      // Frame f is a ramp from f * 50, so the first sample tells which record a frame came from:
      // frame 1 runs from 50 to 81. The values wrap at 256; frame 5 starts at 250 and reaches 255
      // after six samples, then goes on from 0.
      std::iota(samples.begin(), samples.end(), static_cast<uint8_t>(f * 50));
      records.push_back(Raw8Record(8, 4, samples));
    }
    WriteBytes(dir.Path(name), FrmBytes(records));
  }

  TempDir dir;
};

}  // namespace

// Asked-for text goes to standard output with status 0 and leaves standard error empty. The help
// is searched for two options instead of being compared whole, so its wording can change without
// touching this test.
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

TEST_F(CliTest, EveryMessageIsOneLineNamingTheFileInTheUsersLanguage) {
  WriteFrm("in.frm", 1);
  // Half of a 40-byte header: the file opens, so the run gets past the open error that missing.frm
  // meets and fails on the format instead.
  WriteBytes(dir.Path("short.frm"), std::vector<uint8_t>(20, 1));
  // The hint closes the messages of wrong usage, status 2. The two cases with status 1 fail on
  // their files while running and expect no hint, so the table also fixes which kind of failure
  // earns it.
  const std::string hint = "torvex-convert: Try 'torvex-convert --help' for more information.\n";
  const std::string hintJa = "torvex-convert: 詳しくは torvex-convert --help を参照して下さい\n";
  struct Case {
    const char* arguments;
    int exit;
    std::string english;  // all of standard error under LANG=C
    std::string japanese;  // under ja_JP.UTF-8
  } const cases[] = {
      {"", 2, "torvex-convert: Give a source and a destination\n" + hint,
       "torvex-convert: 変換元と変換先を指定して下さい\n" + hintJa},
      {"--bogus a b", 2, "torvex-convert: Unknown option: --bogus\n" + hint,
       "torvex-convert: 不明なオプションです: --bogus\n" + hintJa},
      {"--type BAYER in.frm out.avi", 2, "torvex-convert: Unknown picture type: BAYER\n" + hint,
       "torvex-convert: 不明なピクチャタイプです: BAYER\n" + hintJa},
      {"in.txt out.avi", 2,
       "torvex-convert: in.txt: The source file name is invalid: the name has neither a .frm "
       "nor an .avi extension\n" + hint,
       "torvex-convert: in.txt: 変換元ファイル名が不正です: 名前の拡張子が .frm でも .avi でも"
       "ありません\n" + hintJa},
      {"in.frm x.txt", 2,
       "torvex-convert: x.txt: The destination file name is invalid: the name has neither a "
       ".frm nor an .avi extension\n" + hint,
       "torvex-convert: x.txt: 変換先ファイル名が不正です: 名前の拡張子が .frm でも .avi でも"
       "ありません\n" + hintJa},
      {"in.frm out.frm", 2,
       "torvex-convert: out.frm: The destination file's type is invalid: a name of the same "
       "kind as the source in.frm, FRM\n" + hint,
       "torvex-convert: out.frm: 変換先ファイルのタイプが不正です: 変換元 in.frm と同じ FRM の"
       "名前です\n" + hintJa},
      {"--type auto in.avi out.frm", 2,
       "torvex-convert: --type auto does not convert AVI to FRM: name the picture type to "
       "write\n" + hint,
       "torvex-convert: AVI→FRM では --type auto は使えません: 書くピクチャタイプを指定して"
       "下さい\n" + hintJa},
      {"missing.frm out.avi", 1,
       "torvex-convert: missing.frm: FRM file open error: No such file or directory\n",
       "torvex-convert: missing.frm: FRMファイルオープンエラー発生です: " + kJaNoFile + "\n"},
      {"short.frm out.avi", 1,
       "torvex-convert: short.frm: FRM file format error: no whole 40-byte record header (20 "
       "bytes)\n",
       "torvex-convert: short.frm: FRMファイル形式エラー発生です: 40 バイトのレコードヘッダーが"
       "一つもありません (20 バイト)\n"},
  };
  for (const Case& c : cases) {
    // Both languages go through the same arguments and the same status, and standard error is
    // compared whole: a second line, a missing newline or a text left untranslated fails the case.
    for (const auto& [locale, err] : {std::pair{"C", c.english}, std::pair{"ja_JP.UTF-8", c.japanese}}) {
      const Result result = Run(c.arguments, locale);
      EXPECT_EQ(result.exit, c.exit) << c.arguments << " " << locale;
      EXPECT_EQ(result.out, "") << c.arguments << " " << locale;
      EXPECT_EQ(result.err, err) << c.arguments << " " << locale;
    }
  }
  // One check after the loop covers all runs: several cases name out.avi as destination, among
  // them the two that fail only once their source is opened, and none may leave it behind.
  EXPECT_FALSE(fs::exists(dir.Path("out.avi")));
  // LANGUAGE comes first under a locale that is not C, as in GNU tools.
  EXPECT_EQ(RunCommand("cd " + Quote(dir.Path("")) + " && LC_ALL=ja_JP.UTF-8 LANGUAGE=en " +
                       Quote(TORVEX_CONVERT_PATH) + " missing.frm out.avi 2>&1"),
            "torvex-convert: missing.frm: FRM file open error: No such file or directory\n");
  // --help too.
  EXPECT_TRUE(Run("--help", "C").out.starts_with("Usage: torvex-convert [OPTION]..."));
  EXPECT_TRUE(Run("--help", "ja_JP.UTF-8").out.starts_with("使い方: torvex-convert [オプション]"));
}

TEST_F(CliTest, ConvertsBothWaysQuietlyWhenNotATerminal) {
  WriteFrm("in.frm", 3);
  // The flip is off here and in the conversion back, so rows keep the order of the FRM file and
  // the samples can be compared index by index further down.
  Result result = Run("-q --fps 29.97 --no-flip --type RAW-8 in.frm out.avi");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::optional<AviContent> avi = ReadAvi(dir.Path("out.avi"));
  ASSERT_TRUE(avi);
  // The expected rate comes from the same parser the program's sources offer, which ties the
  // stream's rate to the text 29.97 without repeating its scale here.
  EXPECT_EQ(avi->rate, FrameRateMilliFromText("29.97"));
  ASSERT_EQ(avi->frames.size(), 3u);
  // Without the flip the first FRM row is the first bitmap row.
  EXPECT_EQ(avi->frames[1][0], 50);

  result = Run("--type RAW-8 --no-flip out.avi back.frm");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "back.frm: 3 frames\n");
  EXPECT_EQ(result.err, "");
  // Each grey sample comes back as the luma of its grey; the records gain
  // their fill to 64 bytes.
  const std::vector<uint8_t> back = ReadBytes(dir.Path("back.frm"));
  const std::vector<uint8_t> in = ReadBytes(dir.Path("in.frm"));
  // 8 x 4 samples are 32 bytes, filled to 64 in the records the converter writes: three records of
  // 104 bytes, 312 in all, against 216 in the source.
  ASSERT_EQ(back.size(), 3u * (40 + 64));
  for (std::size_t f = 0; f < 3; ++f) {
    for (std::size_t p = 0; p < 32; ++p) {
      // Source records are 72 bytes apart and the written ones 104, so the same sample lies at
      // different places: for f = 1 and p = 0 it is in[112], which holds 50, and back[144]. The
      // fill behind the 32 samples is not compared.
      const uint8_t grey = in[f * 72 + 40 + p];
      EXPECT_EQ(back[f * 104 + 40 + p], RgbToYuv(grey, grey, grey).y) << f << " " << p;
    }
  }
}

TEST_F(CliTest, ExistingDestinationsNeedForce) {
  WriteFrm("in.frm", 1);
  // Four bytes that are no AVI serve as a marker. If the converter opened the destination for
  // writing before checking that it exists, they would be gone even though the run was refused.
  WriteBytes(dir.Path("out.avi"), {'k', 'e', 'e', 'p'});
  Result result = Run("in.frm out.avi");
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err,
            "torvex-convert: out.avi: 変換先ファイルが既に存在します（上書きするには --force を指定して"
            "下さい）\n");
  EXPECT_EQ(ReadBytes(dir.Path("out.avi")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // The same command with --force, so that the refusal above is shown to come from the existing
  // file and from nothing else in the arguments.
  EXPECT_EQ(Run("--force in.frm out.avi").exit, 0);
  EXPECT_TRUE(ReadAvi(dir.Path("out.avi")));

  // The same rule towards FRM, which has its own writer. It uses the out.avi just made as its
  // source, so the order of the two halves matters.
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
  EXPECT_EQ(result.err,
            "torvex-convert: missing.frm: FRMファイルオープンエラー発生です: " + kJaNoFile + "\n");

  // A type the run cannot write is wrong usage, found before anything runs.
  WriteFrm("in.frm", 1);
  // A real out.avi has to be there: the refusal that follows should come from the picture type,
  // and a missing source would give a failure of its own.
  ASSERT_EQ(Run("in.frm out.avi").exit, 0);
  // Status 2 sets wrong usage apart from a run that failed, which is 1. The type is spelled none
  // here, yet the message speaks of auto: both spellings mean that no type is forced.
  result = Run("--type none out.avi back.frm");
  EXPECT_EQ(result.exit, 2);
  EXPECT_TRUE(result.err.starts_with("torvex-convert: AVI→FRM では --type auto は使えません"))
      << result.err;
  EXPECT_FALSE(fs::exists(dir.Path("back.frm")));

  // A rate the run would refuse is wrong usage, found before anything runs.
  result = Run("--fps 0 in.frm zero.avi");
  EXPECT_EQ(result.exit, 2);
  EXPECT_TRUE(result.err.starts_with("torvex-convert: フレームレートが不正です: 0\n"));
  EXPECT_FALSE(fs::exists(dir.Path("zero.avi")));
}

TEST_F(CliTest, AnExceptionPrintsTheFrameworkText) {
  // Reading address 0 of the process's own memory fails with EIO.
  fs::create_symlink("/proc/self/mem", dir.Path("mem.frm"));
  // The argument is the bare mem.frm, but the expected line holds the full path twice, once as the
  // file the message is about and once inside the framework's sentence. The English sentence ends
  // in a full stop before the system's reason is joined on, hence the odd looking \".: \".
  const std::string path = dir.Path("mem.frm");
  // The framework's text in the user's language, then the system's reason.
  const std::pair<const char*, std::string> cases[] = {
      {"C", path + ": " + "A hardware I/O error was reported while accessing " + path + ".: " +
                SystemReason(EIO, "C")},
      {"ja_JP.UTF-8", path + ": " + path +
                          " へのアクセス中にハードウェア I/O エラーが報告されました。: " +
                          SystemReason(EIO, "ja_JP.UTF-8")},
  };
  // Both the framework's sentence and the system's reason follow the locale, so each is checked in
  // both languages. No output may stay behind, as the very first read of the source fails.
  for (const auto& [locale, line] : cases) {
    const Result result = Run("mem.frm out.avi", locale);
    EXPECT_EQ(result.exit, 1) << locale;
    EXPECT_EQ(result.err, "torvex-convert: " + line + "\n") << locale;
    EXPECT_FALSE(fs::exists(dir.Path("out.avi"))) << locale;
  }
}

TEST_F(CliTest, ProgressOnlyOnATerminal) {
  if (!HaveProgram("script")) GTEST_SKIP() << "no script(1) to give a terminal";
  WriteFrm("in.frm", 4);
  // script runs the converter on a pseudo-terminal and passes on what it prints, which RunCommand
  // collects; its own record goes to /dev/null. The progress line shows only because standard
  // output and error are a terminal there, unlike in Run, where both are files.
  const std::string transcript = RunCommand("cd '" + dir.Path("") + "' && script -qec \"'" +
                                            TORVEX_CONVERT_PATH "' in.frm out.avi\" /dev/null");
  // The bar is drawn before the first frame is done, so even a conversion of four tiny frames
  // leaves 0/4 in the transcript. Later counts are not checked, since they depend on how often the
  // line is redrawn.
  EXPECT_NE(transcript.find("] 0/4"), std::string::npos) << transcript;
  EXPECT_TRUE(ReadAvi(dir.Path("out.avi")));

  // A batch's line moves while its first file runs, one job included.
  WriteFrm("second.frm", 4);
  fs::create_directory(dir.Path("batch"));
  const std::string batch =
      RunCommand("cd '" + dir.Path("") + "' && LC_ALL=C script -qec \"'" +
                 TORVEX_CONVERT_PATH "' -j 1 in.frm second.frm batch\" /dev/null");
  // File 0 of 2 with 0 frames is the state before anything is finished. With a single job it could
  // otherwise appear only after the first file ended, which is what this line guards against.
  EXPECT_NE(batch.find("] file 0 of 2  0 frames"), std::string::npos) << batch;
  EXPECT_NE(batch.find("2 converted, 0 failed"), std::string::npos) << batch;
}

TEST_F(CliTest, NoAviGoesToATerminal) {
  if (!HaveProgram("script")) GTEST_SKIP() << "no script(1) to give a terminal";
  WriteFrm("in.frm", 1);
  // The backslash keeps the outer shell from expanding $? inside the double quotes; the shell that
  // script starts expands it after the converter has ended. So the transcript carries the
  // converter's own status as \"status 2\".
  const std::string transcript = RunCommand("cd '" + dir.Path("") +
                                            "' && script -qec \"'" TORVEX_CONVERT_PATH
                                            "' in.frm -; echo status \\$?\" /dev/null");
  EXPECT_NE(transcript.find("標準出力が端末です"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("status 2"), std::string::npos) << transcript;
  // An AVI begins with RIFF, so its absence shows that the refusal came before the header was
  // written to the terminal.
  EXPECT_EQ(transcript.find("RIFF"), std::string::npos);
}

TEST_F(CliTest, CommandLinesWithTheirStatusesAndMessages) {
  // in.frm is the one source that exists. The cases that name in.avi still expect the complaint
  // about their option, not one about a missing file: the arguments are judged before the source
  // is opened.
  WriteFrm("in.frm", 1);
  fs::create_directory(dir.Path("out"));
  // One command line with its status and a piece of each stream. An empty piece is found in any
  // text and so asks for nothing; what the other stream must not hold is settled by the last check
  // of the loop. The rows also fix abbreviations: --he is enough for --help, while --f fits three
  // options and is refused with their names.
  struct Case {
    const char* arguments;
    int exit;
    const char* out;  // contained in standard output
    const char* err;  // contained in standard error
  } const cases[] = {
      {"-h", 0, "-j, --jobs N", ""},
      {"--he", 0, "--info", ""},
      {"--fps 30,0 in.frm a.avi", 2, "", "フレームレートが不正です: 30,0\n"},
      {"--fps 30fps in.frm a.avi", 2, "", "フレームレートが不正です: 30fps\n"},
      {"--fps +30 in.frm a.avi", 2, "", "フレームレートが不正です: +30\n"},
      {"--fps 2997/100x in.frm a.avi", 2, "", "フレームレートが不正です: 2997/100x\n"},
      {"--type BAYER in.frm a.avi", 2, "", "不明なピクチャタイプです: BAYER\n"},
      {"--type RGB-565 in.avi a.frm", 2, "", "RGB-565 は FRM に書けないピクチャタイプです"},
      {"--f in.frm a.avi", 2, "", "あいまいなオプションです: --f (--fps --force --follow)\n"},
      {"--fps", 2, "", "--fps に値がありません\n"},
      {"-j", 2, "", "-j に値がありません\n"},
      {"-j 0 in.frm out", 2, "", "ジョブ数が不正です: 0\n"},
      {"in.frm in.frm a.avi", 2, "", "既存のディレクトリを指定して下さい: a.avi\n"},
      {"in.frm ./in.frm out", 2, "",
       "変換先が同じ名前になります: in.frm と ./in.frm (out/in.avi)\n"},
      {"-n --force in.frm a.avi", 2, "", "--no-clobber と --force は共に指定できません\n"},
      {"--info", 2, "", "--info に調べるファイルがありません\n"},
      {"in.frm notes.txt", 2, "", "notes.txt: 変換先ファイル名が不正です: "},
      {"in.frm out/in.frm.txt", 2, "", "out/in.frm.txt: 変換先ファイルのタイプが不正です: "},
      {"--lossless=ffv2 in.frm a.avi", 2, "",
       "不明な可逆の形式です: ffv2 (--lossless または --lossless=ffv1)\n"},
      {"--lossless --bayer RGGB --demosaic bilinear in.frm a.avi", 2, "",
       "--lossless はモザイクをそのまま保ちます: --demosaic は指定できません\n"},
      {"--lossless in.avi a.frm", 2, "",
       "--lossless は FRM ファイルの変換元にだけ指定できます: in.avi\n"},
      {"--lossless=ffv1 in.frm -", 1, "",
       "FFV1 frames have their sizes only once encoded, and standard output needs every size "
       "before the frames\n"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.exit, c.exit) << c.arguments;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << c.arguments << "\n" << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << c.arguments << "\n" << result.err;
    // Success keeps standard error empty, and any failure keeps standard output empty. A script
    // that reads the output thus gets no half answer from a refused command line.
    EXPECT_EQ(result.exit == 0 ? result.err : result.out, "") << c.arguments;
  }
  // The whole table leaves nothing new at the top of the folder: no a.avi, a.frm or notes.txt from
  // any refused row. This counts on Run removing its two logs.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.frm", "out"}));
}

TEST_F(CliTest, EachRecordDecodesAsItsOwnTypeUnlessATypeIsForced) {
  // A RAW-8 record and a UYVY-8 record of one 2 x 1 size: grey 100, and
  // U = V = 128 with Y 200 (grey 200).
  std::vector<FrmRecord> records = {Raw8Record(2, 1, {100, 100}), Raw8Record(2, 1, {})};
  // Type 0 is UYVY-8, where two pixels share one U and one V and take 4 bytes: U 128, Y 200, V
  // 128, Y 200. The record was made without samples, so its dataSize is set to 4 by hand to match
  // the bytes that follow the header.
  records[1].header.pictureType = 0;
  records[1].data = {128, 200, 128, 200};
  records[1].header.dataSize = 4;
  WriteBytes(dir.Path("mixed.frm"), FrmBytes(records));
  // Three ways to say that no type is forced: leaving the option out, auto, and NONE, which also
  // shows that the case of the name does not matter.
  for (const char* type : {"", "--type auto", "--type NONE"}) {
    // The runs go without --force, so the output of the round before has to be removed; otherwise
    // the second type would be refused for the existing file.
    fs::remove(dir.Path("out.avi"));
    ASSERT_EQ(Run(std::string(type) + " mixed.frm out.avi").exit, 0) << type;
    const std::optional<AviContent> avi = ReadAvi(dir.Path("out.avi"));
    ASSERT_TRUE(avi && avi->frames.size() == 2) << type;
    // In a grey pixel blue, green and red are equal, so the first byte of the bitmap is enough to
    // tell the grey: 100 if the record was read as RAW-8, 200 if as UYVY-8.
    EXPECT_EQ(avi->frames[0][0], 100) << type;
    EXPECT_EQ(avi->frames[1][0], 200) << type;
  }
  // Forced to UYVY-16, a type outside the dialog's list: both read as UYVY.
  ASSERT_EQ(Run("--force --type uyvy-16 mixed.frm out.avi").exit, 0);
  const std::optional<AviContent> forced = ReadAvi(dir.Path("out.avi"));
  ASSERT_TRUE(forced && forced->frames.size() == 2);
  EXPECT_EQ(forced->frames[1][0], 200);
  // The RAW-8 bytes 100, 100 read as UYVY no longer give grey 100. The check says only that the
  // forced type reached the first record too, not what colour comes of it.
  EXPECT_NE(forced->frames[0][0], 100);
}

TEST_F(CliTest, RatioRatesReachTheStreamExactly) {
  WriteFrm("in.frm", 2);
  // A ratio goes into the stream as written. Through thousandths it would become 29970/1000, which
  // is 29.97 and not 29.97003, and a long recording would drift. A decimal such as 3e1 does go
  // through thousandths and gives 30000/1000.
  ASSERT_EQ(Run("--fps 30000/1001 in.frm ntsc.avi").exit, 0);
  const std::optional<AviContent> avi = ReadAvi(dir.Path("ntsc.avi"));
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->rate, 30000u);
  EXPECT_EQ(avi->scale, 1001u);
  ASSERT_EQ(Run("--fps 3e1 in.frm thirty.avi").exit, 0);
  EXPECT_EQ(ReadAvi(dir.Path("thirty.avi"))->rate, 30000u);
  EXPECT_EQ(ReadAvi(dir.Path("thirty.avi"))->scale, 1000u);
  // The rest asks ffprobe for a second opinion on the same file. The test ends here without it, so
  // checks that need no ffprobe belong above this line.
  if (!HaveProgram("ffprobe")) return;
  const std::string rate = RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of "
      "default=nw=1:nk=1 " +
      Quote(dir.Path("ntsc.avi")));
  EXPECT_EQ(rate, "30000/1001\n");
}

TEST_F(CliTest, KindsComeFromTheFileNameInAnyCase) {
  WriteFrm("CAP.FRM", 1);
  // The folder has .frm in its name and ends in .old. A search for the extension in the whole path
  // would take Take.AVI for an FRM file or for no known kind; the last part of the path alone may
  // count.
  fs::create_directory(dir.Path("backup.frm.old"));
  ASSERT_EQ(Run("CAP.FRM backup.frm.old/Take.AVI").exit, 0);
  EXPECT_TRUE(ReadAvi(dir.Path("backup.frm.old/Take.AVI")));
  const Result back = Run("backup.frm.old/Take.AVI back.Frm");
  EXPECT_EQ(back.exit, 0) << back.err;
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("back.Frm"))).size(), 1u);
}

TEST_F(CliTest, ABatchGoesOnPastAFailureAndSaysWhichFileFailed) {
  WriteFrm("a.frm", 2);
  WriteFrm("c.FRM", 3);
  WriteBytes(dir.Path("b.frm"), {1, 2, 3});  // no whole header
  fs::create_directory(dir.Path("out"));
  // Three sources and an existing folder make a batch. b.frm stands between the other two, so the
  // run has to go on past its failure to reach c.FRM, and still ends with status 1 although two of
  // three converted.
  const Result result = Run("-j 2 a.frm b.frm c.FRM out");
  EXPECT_EQ(result.exit, 1);
  // The failure on one line naming the file, then the summary.
  EXPECT_TRUE(result.err.starts_with(
      "torvex-convert: b.frm: FRMファイル形式エラー発生です: 40 バイトのレコードヘッダーが一つも"
      "ありません (3 バイト)\ntorvex-convert: 変換 2、失敗 1、スキップ 0、5 フレーム、"))
      << result.err;
  // Exactly two lines: the failure and the summary. The 5 frames in the summary are the 2 and 3 of
  // the files that converted; the failed one adds none.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
  // Each converted file has its line; the order is the order they end in.
  EXPECT_NE(result.out.find("out/a.avi: 2 frames\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("out/c.avi: 3 frames\n"), std::string::npos) << result.out;
  // With both lines found, the equal length shows there is nothing else in the output, without
  // fixing which of the two parallel jobs ends first.
  EXPECT_EQ(result.out.size(),
            std::string("out/a.avi: 2 frames\nout/c.avi: 3 frames\n").size());
  EXPECT_EQ(ReadAvi(dir.Path("out/a.avi"))->frames.size(), 2u);
  EXPECT_EQ(ReadAvi(dir.Path("out/c.avi"))->frames.size(), 3u);
  EXPECT_FALSE(fs::exists(dir.Path("out/b.avi")));

  // Back again into the folder of the sources: every file converts.
  fs::remove(dir.Path("b.frm"));
  // The destination is the folder itself. a.frm exists there and needs --force; c.avi becomes
  // c.frm, a new file beside the source c.FRM where names differ by case. b.frm was removed first
  // as it is no part of the way back.
  const Result back = Run("--force out/a.avi out/c.avi .");
  EXPECT_EQ(back.exit, 0) << back.err;
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("a.frm"))).size(), 2u);
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("c.frm"))).size(), 3u);
}

namespace {

// Frames 0, 1 (RAW-8), 4 (UYVY-8), 5 (no data) and 9 (16 x 2, cut short).
std::vector<uint8_t> CaptureWithGaps() {
  // Builds a capture of 338 bytes in which each record differs in one respect: whole, of another
  // type, without data, or cut short. The numbers 0, 1, 4, 5, 9 leave out 2-3 and 6-8, five in two
  // gaps, which the --info tests expect in their texts and in JSON.
  std::vector<FrmRecord> records;
  for (const int32_t number : {0, 1, 4, 5}) {
    records.push_back(Raw8Record(8, 4, std::vector<uint8_t>(32, 90)));
    records.back().header.frameNumber = number;
  }
  records[2].header.pictureType = 0;
  // UYVY-8 takes two bytes a pixel, so 8 x 4 needs 64 bytes in place of the 32 of RAW-8. The
  // header's dataSize has to follow, since it says where the next header begins.
  records[2].data.assign(64, 128);
  records[2].header.dataSize = 64;
  records[3].data.clear();
  records[3].header.dataSize = 0;
  // The header claims the 32 bytes of 16 x 2 and 10 are there. This works only for the last
  // record: with another one behind it, the missing 22 bytes would be taken from that record's
  // header.
  records.push_back(Raw8Record(16, 2, std::vector<uint8_t>(10, 1)));
  records.back().header.frameNumber = 9;
  records.back().header.dataSize = 32;
  return FrmBytes(records);
}

// Reports text that is not JSON as a failure and still returns, since a function with a result
// cannot use the ASSERT macros. The caller then gets an empty object, whose lookups give null and
// zero, so the first failure in the log is the one to look at.
QJsonObject ParseJson(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document.object();
}

}  // namespace

TEST_F(CliTest, ParallelJobsWriteWholeLinesAndEndWithASummary) {
  // Seven captures whose last record is cut short (a warning line each) and
  // one without a whole header, four at a time.
  std::vector<FrmRecord> records(3, Raw8Record(8, 4, std::vector<uint8_t>(32, 9)));
  // The last record keeps 12 of its 32 bytes. It still gives a frame, completed with black, so
  // every good capture has 3 frames and one warning: 7 x 3 = 21 frames in the summary.
  records.back().data.resize(12);
  std::string sources;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "c" + std::to_string(i) + ".frm";
    if (i == 5) {
      WriteBytes(dir.Path(name), {1, 2, 3});
    } else {
      WriteBytes(dir.Path(name), FrmBytes(records));
    }
    sources += name + " ";
  }
  fs::create_directory(dir.Path("out"));
  const Result result = Run("-j 4 " + sources + "out");
  EXPECT_EQ(result.exit, 1);
  // The summary is to name the bytes written by the whole batch. They are added up from the files
  // themselves, the failed c5 left out, and the sum becomes part of the expected line.
  uint64_t bytes = 0;
  for (int i = 0; i < 8; ++i) {
    if (i != 5) bytes += fs::file_size(dir.Path("out/c" + std::to_string(i) + ".avi"));
  }
  // Sorts every line of standard error into one of three known forms. Two jobs writing into each
  // other's lines would produce text that fits none of them and ends in the last branch, whichever
  // way the lines were mixed.
  std::istringstream lines(result.err);
  std::vector<std::string> warnings, failures, summaries;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, std::regex("torvex-convert: c[0-7]\\.frm: 警告: 1 フレームは"
                                          "レコードのデータが足りず、残りを黒にしました"))) {
      warnings.push_back(line);
    } else if (line == "torvex-convert: c5.frm: FRMファイル形式エラー発生です: 40 バイトの"
                       "レコードヘッダーが一つもありません (3 バイト)") {
      failures.push_back(line);
    } else if (line.starts_with("torvex-convert: 変換 7、失敗 1、スキップ 0、21 フレーム、" +
                                std::to_string(bytes) + " バイト、")) {
      summaries.push_back(line);
    } else {
      ADD_FAILURE() << "a line of no known form: " << line;
    }
  }
  EXPECT_EQ(warnings.size(), 7u) << result.err;
  EXPECT_EQ(failures.size(), 1u) << result.err;
  // ASSERT and not EXPECT, because the next check reads summaries[0].
  ASSERT_EQ(summaries.size(), 1u) << result.err;
  EXPECT_TRUE(result.err.ends_with(summaries[0] + "\n"));
  // Seven result lines, one for each capture that converted. Their order is left open, as four
  // jobs run at a time.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 7) << result.out;
}

TEST_F(CliTest, NoClobberKeepsFinishedOutputsAndConvertsCutShortOnesAgain) {
  WriteFrm("a.frm", 3);
  WriteFrm("b.frm", 3);
  fs::create_directory(dir.Path("out"));
  ASSERT_EQ(Run("-q a.frm out").exit, 0);
  // b's output holds two of its three frames, as after an interruption.
  WriteAvi(dir.Path("out/b.avi"), 8, 4, std::vector<std::vector<uint8_t>>(2, std::vector<uint8_t>(96, 1)));
  // Both time and bytes are kept: a conversion repeated over the finished file would write the
  // same bytes again, and the bytes alone would not show it.
  const auto keptTime = fs::last_write_time(dir.Path("out/a.avi"));
  const std::vector<uint8_t> kept = ReadBytes(dir.Path("out/a.avi"));

  const Result result = Run("-n a.frm b.frm out");
  EXPECT_EQ(result.exit, 0) << result.err;
  // Without --force an existing destination is normally refused. With -n it is looked into
  // instead: out/a.avi has all 3 frames and is skipped, out/b.avi has 2 of 3 and is written again.
  EXPECT_EQ(result.out, "out/a.avi: 3 frames (skipped)\nout/b.avi: 3 frames\n");
  // One converted, one skipped, and 6 frames: the 3 of the skipped file count along with the 3
  // just written.
  EXPECT_TRUE(result.err.starts_with("torvex-convert: 変換 1、失敗 0、スキップ 1、6 フレーム、"))
      << result.err;
  EXPECT_TRUE(result.err.ends_with(
      "torvex-convert: 途切れていたため変換し直しました: out/b.avi\n"))
      << result.err;
  EXPECT_EQ(ReadBytes(dir.Path("out/a.avi")), kept);
  EXPECT_EQ(fs::last_write_time(dir.Path("out/a.avi")), keptTime);
  EXPECT_EQ(ReadAvi(dir.Path("out/b.avi"))->frames.size(), 3u);

  // Back to FRM: a finished capture is kept, one cut short converted again.
  ASSERT_EQ(Run("-q out/a.avi back.frm").exit, 0);
  EXPECT_EQ(Run("-n out/a.avi back.frm").out, "back.frm: 3 frames (skipped)\n");
  const std::vector<uint8_t> whole = ReadBytes(dir.Path("back.frm"));
  // Ten bytes off the end leave the last record with a whole header but not all its data. The
  // frame count by headers would still be 3, so this checks that a cut inside a record is noticed
  // as well.
  WriteBytes(dir.Path("back.frm"), std::vector<uint8_t>(whole.begin(), whole.end() - 10));
  EXPECT_EQ(Run("-n out/a.avi back.frm").out, "back.frm: 3 frames\n");
  EXPECT_EQ(ReadBytes(dir.Path("back.frm")), whole);
}

// A finished output is one holding the frames its conversion writes, not
// one a record: records that give no frame leave no place to fill.
TEST_F(CliTest, NoClobberCountsOnlyTheFramesTheConversionWrites) {
  // The variants below are copies of one good record, each spoilt in a single field, so that a
  // wrong count in a case points to that field.
  const FrmRecord grey = Raw8Record(8, 4, std::vector<uint8_t>(32, 7));
  FrmRecord undefinedType = grey;
  undefinedType.header.pictureType = 99;
  FrmRecord noSize = grey;
  noSize.header.width = 0;
  // A header that claims far more than its data, at a size of its own.
  const FrmRecord damaged = Raw8Record(4000, 3000, std::vector<uint8_t>(64, 1));
  // Each row gives the records of a source, the options and the frames its conversion writes. The
  // first has four records and two frames: taking records for frames would find the finished
  // output two short and convert it again on every -n run.
  const struct {
    const char* name;
    const char* options;
    std::vector<FrmRecord> records;
    int frames;
  } cases[] = {
      {"lossless, undefined type and no size", "--lossless", {grey, undefinedType, grey, noSize}, 2},
      {"damaged header left out", "", {grey, grey, damaged, grey}, 3},
      {"range", "--range 1-2", {grey, grey, grey, grey}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.Path("in.frm"), FrmBytes(c.records));
    const std::string options = c.options;
    // --force, as out.avi is still there from the row before. The frames are then counted in the
    // file, so the skipped line below is compared with what was really written.
    ASSERT_EQ(Run("-q --force " + options + " in.frm out.avi").exit, 0);
    ASSERT_EQ(ReadAvi(dir.Path("out.avi"))->frames.size(), static_cast<std::size_t>(c.frames));
    // The options have to be the same as in the first run, because they decide how many frames are
    // expected: without --range 1-2 the source of the last row would ask for 4 frames, and the
    // output with 2 would count as cut short.
    const Result result = Run("-n " + options + " in.frm out.avi");
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, "out.avi: " + std::to_string(c.frames) + " frames (skipped)\n");
  }
}

TEST_F(CliTest, TheLastExtensionTellsTheKind) {
  WriteFrm("cap.frm", 2);
  // cap.frm.avi holds both extensions. Judged by the first it would be an FRM file and the run
  // refused for equal kinds; the way back checks the mirrored name cap.avi.FRM.
  const Result result = Run("cap.frm cap.frm.avi");
  EXPECT_EQ(result.exit, 0) << result.err;
  EXPECT_EQ(result.out, "cap.frm.avi: 2 frames\n");
  EXPECT_EQ(ReadAvi(dir.Path("cap.frm.avi"))->frames.size(), 2u);
  EXPECT_EQ(Run("cap.frm.avi cap.avi.FRM").out, "cap.avi.FRM: 2 frames\n");
}

TEST_F(CliTest, JsonResultsAreOneObjectALineWithTheSameKeysInEveryLanguage) {
  std::vector<FrmRecord> records(2, Raw8Record(8, 4, std::vector<uint8_t>(32, 9)));
  records.back().data.resize(12);
  WriteBytes(dir.Path("a.frm"), FrmBytes(records));
  WriteBytes(dir.Path("b.frm"), {1, 2, 3});
  fs::create_directory(dir.Path("out"));
  // The first round leaves out/a.avi behind, so the command carries --force from the start to give
  // both languages the same course.
  for (const char* locale : {"C", "ja_JP.UTF-8"}) {
    SCOPED_TRACE(locale);
    const Result result = Run("--force --json a.frm b.frm out", locale);
    EXPECT_EQ(result.exit, 1);
    std::istringstream lines(result.out);
    // Objects are kept by their source, so that the test does not depend on which of the two files
    // ends first. Two keys in the map also mean that no source was reported twice under one name
    // in place of the other.
    std::map<std::string, QJsonObject> bySource;
    for (std::string line; std::getline(lines, line);) {
      const QJsonObject object = ParseJson(line);
      bySource[object["source"].toString().toStdString()] = object;
    }
    ASSERT_EQ(bySource.size(), 2u) << result.out;
    const QJsonObject& a = bySource["a.frm"];
    EXPECT_EQ(a["status"].toString(), "converted");
    EXPECT_EQ(a["outputs"].toArray()[0].toObject()["path"].toString(), "out/a.avi");
    EXPECT_EQ(a["outputs"].toArray()[0].toObject()["frames"].toInt(), 2);
    EXPECT_FALSE(a["converted_again"].toBool());
    // The warning is data and not a sentence: a fixed kind, how many frames, and the position of
    // the first, counted from 0. The second of the two records is the short one, hence first 1.
    const QJsonObject warning = a["warnings"].toArray()[0].toObject();
    EXPECT_EQ(warning["kind"].toString(), "completed_with_black");
    EXPECT_EQ(warning["count"].toInt(), 1);
    EXPECT_EQ(warning["first"].toInt(), 1);
    EXPECT_TRUE(a["failure"].isNull());
    const QJsonObject& b = bySource["b.frm"];
    EXPECT_EQ(b["status"].toString(), "failed");
    EXPECT_TRUE(b["outputs"].toArray().isEmpty());
    const QJsonObject failure = b["failure"].toObject();
    EXPECT_EQ(failure["file"].toString(), "b.frm");
    // Keys, status and kinds stay the same in every language, while message and cause are text for
    // the reader and follow the locale. They are two fields here where the plain output joins them
    // in one line.
    EXPECT_EQ(failure["message"].toString().toStdString(),
              std::string(locale) == "C" ? "FRM file format error" : "FRMファイル形式エラー発生です");
    EXPECT_EQ(failure["cause"].toString().toStdString(),
              std::string(locale) == "C" ? "no whole 40-byte record header (3 bytes)"
                                         : "40 バイトのレコードヘッダーが一つもありません (3 バイト)");
  }
  // With the AVI on standard output the object goes to standard error,
  // before the warning's line.
  const std::string err = RunCommand("cd " + Quote(dir.Path("")) + " && " +
                                     Quote(TORVEX_CONVERT_PATH) + " --json a.frm - 2>&1 >/dev/null");
  // The command sends standard error into the pipe first and only then drops standard output, so
  // the AVI is thrown away and the messages arrive. The object is the first line; the warning
  // behind it is no JSON and has to be cut off before parsing.
  const std::string object = err.substr(0, err.find('\n'));
  EXPECT_EQ(ParseJson(object)["outputs"].toArray()[0].toObject()["path"].toString(), "-") << err;
}

TEST_F(CliTest, InfoShowsRecordsTypesAndGapsOfACapture) {
  WriteBytes(dir.Path("gaps.frm"), CaptureWithGaps());
  // One whole record and 17 bytes behind it, fewer than the 40 of a header. They cannot be a
  // record cut short and are reported as a remainder instead.
  std::vector<uint8_t> tail = FrmBytes({Raw8Record(8, 4, std::vector<uint8_t>(32, 5))});
  tail.resize(tail.size() + 17, 0xEE);
  WriteBytes(dir.Path("Tail.FRM"), tail);

  const Result text = Run("--info gaps.frm");
  EXPECT_EQ(text.exit, 0) << text.err;
  // The type list has UYVY-8 first, although the file starts with RAW-8 records: the order is that
  // of the type codes, 0 before 2, not that of appearance. The JSON checks below rely on it when
  // they read RAW-8 from types[1].
  EXPECT_EQ(text.out, "gaps.frm  FRM  " + std::to_string(fs::file_size(dir.Path("gaps.frm"))) +
                          " バイト\n"
                          "  レコード      5 (完全 3、末尾で途切れ 1、データなし 1)\n"
                          "  サイズ        8x4 ×4、16x2 ×1\n"
                          "  タイプ        UYVY-8 ×1、RAW-8 ×4\n"
                          "  ビット深度    8 ×5\n"
                          "  フレーム番号  0 - 9、欠け 5 (2-3、6-8)\n"
                          "  末尾の余り    0 バイト\n");

  // One of three files is missing. The status is 1, but the document still has an entry for each,
  // in the order of the arguments, so a reader can match them by position.
  const Result json = Run("--info --json gaps.frm Tail.FRM missing.frm");
  EXPECT_EQ(json.exit, 1);
  EXPECT_EQ(json.err, "torvex-convert: missing.frm: " + kJaNoFile + "\n");
  const QJsonArray files = ParseJson(json.out)["files"].toArray();
  ASSERT_EQ(files.size(), 3);
  const QJsonObject gaps = files[0].toObject();
  EXPECT_EQ(gaps["path"].toString(), "gaps.frm");
  EXPECT_EQ(gaps["kind"].toString(), "frm");
  EXPECT_EQ(gaps["bytes"].toInteger(), static_cast<qint64>(fs::file_size(dir.Path("gaps.frm"))));
  const QJsonObject records = gaps["records"].toObject();
  // The three counts split the five records without overlap: 3 whole, 1 cut short and 1 without
  // data.
  EXPECT_EQ(records["whole"].toInt(), 3);
  EXPECT_EQ(records["cut_short"].toInt(), 1);
  EXPECT_EQ(records["without_data"].toInt(), 1);
  const QJsonArray sizes = gaps["sizes"].toArray();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_EQ(sizes[0].toObject()["width"].toInt(), 8);
  EXPECT_EQ(sizes[0].toObject()["height"].toInt(), 4);
  EXPECT_EQ(sizes[0].toObject()["count"].toInt(), 4);
  EXPECT_EQ(sizes[1].toObject()["width"].toInt(), 16);
  const QJsonArray types = gaps["types"].toArray();
  ASSERT_EQ(types.size(), 2);
  EXPECT_EQ(types[1].toObject()["name"].toString(), "RAW-8");
  EXPECT_EQ(types[1].toObject()["code"].toInt(), 2);
  EXPECT_EQ(types[1].toObject()["count"].toInt(), 4);
  EXPECT_EQ(gaps["bit_depths"].toArray()[0].toObject()["bit_depth"].toInt(), 8);
  const QJsonObject numbers = gaps["frame_numbers"].toObject();
  EXPECT_EQ(numbers["first"].toInt(), 0);
  EXPECT_EQ(numbers["last"].toInt(), 9);
  // A gap is given by its first missing number and its length. After 1 comes 4, so the first
  // starts at 2 with 2 missing; after 5 comes 9, so the second starts at 6 with 3.
  const QJsonArray missing = numbers["gaps"].toArray();
  ASSERT_EQ(missing.size(), 2);
  EXPECT_EQ(missing[0].toObject()["first"].toInt(), 2);
  EXPECT_EQ(missing[0].toObject()["missing"].toInt(), 2);
  EXPECT_EQ(missing[1].toObject()["first"].toInt(), 6);
  EXPECT_EQ(missing[1].toObject()["missing"].toInt(), 3);
  EXPECT_EQ(gaps["bytes_after_last_record"].toInt(), 0);

  const QJsonObject tailInfo = files[1].toObject();
  EXPECT_EQ(tailInfo["records"].toObject()["whole"].toInt(), 1);
  EXPECT_EQ(tailInfo["bytes_after_last_record"].toInt(), 17);
  EXPECT_TRUE(tailInfo["frame_numbers"].toObject()["gaps"].toArray().isEmpty());
  // The unreadable file has its reason in its own entry, the same text that standard error shows
  // after the name.
  EXPECT_EQ(files[2].toObject()["error"].toString().toStdString(), kJaNoFile);
}

// The labels follow the locale; values and numbers are the same in both.
TEST_F(CliTest, InfoLabelsFollowTheLanguage) {
  WriteBytes(dir.Path("gaps.frm"), CaptureWithGaps());
  WriteFrm("in.frm", 3);
  // --split is given so that the output is a plain AVI with an idx1 index, the kind both expected
  // tables name.
  ASSERT_EQ(Run("-q --split --fps 30000/1001 in.frm ok.avi").exit, 0);
  const std::string frmBytes = std::to_string(fs::file_size(dir.Path("gaps.frm")));
  const std::string aviBytes = std::to_string(fs::file_size(dir.Path("ok.avi")));
  // Whole outputs for one capture and one AVI. Column widths follow the longest text of each
  // column, so the blanks differ between the languages and a changed label moves everything to its
  // right. The time is 3 x 1001 / 30000 = 0.1001 s, shown as 0.100.
  const struct {
    const char* locale;
    std::string frm;
    std::string avi;
  } cases[] = {
      {"C",
       "gaps.frm  FRM  " + frmBytes + " bytes\n"
       "  records            5 (whole 3, cut short by the end 1, without data 1)\n"
       "  sizes              8x4 ×4, 16x2 ×1\n"
       "  types              UYVY-8 ×1, RAW-8 ×4\n"
       "  bit depths         8 ×5\n"
       "  frame numbers      0 - 9, 5 missing (2-3, 6-8)\n"
       "  after the records  0 bytes\n",
       "ok.avi  AVI  " + aviBytes + " bytes\n"
       "  #  type  codec   size  bits  rate                     frames  time     index\n"
       "  0  vids  BI_RGB  8x4   24    30000/1001 (29.970 fps)  3       0.100 s  idx1\n"
       "  conversion: stream 0 converts\n"},
      {"ja_JP.UTF-8",
       "gaps.frm  FRM  " + frmBytes + " バイト\n"
       "  レコード      5 (完全 3、末尾で途切れ 1、データなし 1)\n"
       "  サイズ        8x4 ×4、16x2 ×1\n"
       "  タイプ        UYVY-8 ×1、RAW-8 ×4\n"
       "  ビット深度    8 ×5\n"
       "  フレーム番号  0 - 9、欠け 5 (2-3、6-8)\n"
       "  末尾の余り    0 バイト\n",
       "ok.avi  AVI  " + aviBytes + " バイト\n"
       "  #  種類  コーデック  サイズ  ビット  レート                   フレーム  時間      "
       "インデックス\n"
       "  0  vids  BI_RGB      8x4     24      30000/1001 (29.970 fps)  3         0.100 秒  "
       "idx1\n"
       "  変換: ストリーム 0 を変換できます\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("--info gaps.frm", c.locale).out, c.frm) << c.locale;
    EXPECT_EQ(Run("--info ok.avi", c.locale).out, c.avi) << c.locale;
    // The JSON document is the same in every language.
    EXPECT_EQ(Run("--info --json gaps.frm ok.avi", c.locale).out,
              Run("--info --json gaps.frm ok.avi", "C").out);
  }
}

// --records: every record with where its picture lies and the MD5 of the
// picture's bytes, the fill behind them left out; md5sum of the bytes
// written is the reference.
TEST_F(CliTest, InfoRecordsGiveEachPicturesPlaceAndDigest) {
  // A fixed seed gives the same bytes in every run, so a failing digest can be reproduced. Random
  // content makes it unlikely that a digest over the wrong stretch of the file agrees by chance.
  std::mt19937 random(7);
  const auto bytes = [&](std::size_t count) {
    std::vector<uint8_t> values(count);
    for (uint8_t& value : values) value = static_cast<uint8_t>(random());
    return values;
  };
  const std::vector<uint8_t> raw = bytes(32);
  const std::vector<uint8_t> uyvy = bytes(64);
  const std::vector<uint8_t> unknown = bytes(10);
  const std::vector<uint8_t> cut = bytes(10);
  std::vector<FrmRecord> records(5);
  records[0] = Raw8Record(8, 4, raw);  // and 32 bytes of fill
  // 32 bytes of picture and 32 of fill, with a dataSize of 64. The listing has to give 32 bytes
  // and their digest; a digest over dataSize would take in the fill.
  records[0].data.resize(64, 0xEE);
  records[0].header.dataSize = 64;
  records[1] = Raw8Record(8, 4, uyvy);
  records[1].header.pictureType = 0;
  records[1].header.frameNumber = 7;
  records[2] = Raw8Record(8, 4, {});  // no data
  records[2].header.frameNumber = 8;
  // Without a known layout the picture's share of the data cannot be worked out, so all 10 bytes
  // count as picture and the record as whole.
  records[3] = Raw8Record(8, 4, unknown);  // a type without decoding: all its data
  records[3].header.pictureType = 12;
  records[3].header.frameNumber = 9;
  records[4] = Raw8Record(16, 2, cut);  // cut short by the end of the file
  records[4].header.dataSize = 32;
  records[4].header.frameNumber = 10;
  WriteBytes(dir.Path("each.frm"), FrmBytes(records));
  // Writes the bytes to a file and lets md5sum digest them, independent of the converter's own
  // code. The first 32 characters are the digest; the file name follows. picture.bin is written
  // anew each time, so the calls must not overlap.
  const auto md5 = [&](const std::vector<uint8_t>& picture) {
    WriteBytes(dir.Path("picture.bin"), picture);
    return RunCommand("md5sum " + Quote(dir.Path("picture.bin"))).substr(0, 32);
  };
  // Offsets are those of the picture, 40 bytes behind its header: 40, then 40 + 64 + 40 = 144,
  // 248, 288 and 338. The third record has no data, so the header of the fourth starts right at
  // 248 and its picture at 288.
  const struct {
    int64_t offset;
    int64_t bytes;
    bool whole;
    std::string md5;  // empty: null
  } expected[] = {
      {40, 32, true, md5(raw)},
      {40 + 64 + 40, 64, true, md5(uyvy)},
      {144 + 64 + 40, 0, false, ""},
      {248 + 40, 10, true, md5(unknown)},
      {288 + 10 + 40, 10, false, md5(cut)},
  };

  const Result json = Run("--info --records --json each.frm");
  EXPECT_EQ(json.exit, 0) << json.err;
  const QJsonArray list =
      ParseJson(json.out)["files"].toArray()[0].toObject()["record_list"].toArray();
  ASSERT_EQ(list.size(), 5);
  for (int i = 0; i < 5; ++i) {
    const QJsonObject record = list[i].toObject();
    EXPECT_EQ(record["position"].toInt(), i);
    // Numbers and types are compared with the headers the file was made from, so the expected
    // table above holds only what has to be worked out from the layout.
    EXPECT_EQ(record["frame_number"].toInt(), records[i].header.frameNumber) << i;
    EXPECT_EQ(record["type_code"].toInt(), records[i].header.pictureType) << i;
    EXPECT_EQ(record["picture_offset"].toInteger(), expected[i].offset) << i;
    EXPECT_EQ(record["picture_bytes"].toInteger(), expected[i].bytes) << i;
    EXPECT_EQ(record["whole"].toBool(), expected[i].whole) << i;
    if (expected[i].md5.empty()) {
      EXPECT_TRUE(record["md5"].isNull()) << i;
    } else {
      EXPECT_EQ(record["md5"].toString().toStdString(), expected[i].md5) << i;
    }
  }
  // Code 12 has no name: type is null while type_code still carries the number.
  EXPECT_TRUE(list[3].toObject()["type"].isNull());
  EXPECT_EQ(list[1].toObject()["type"].toString(), "UYVY-8");

  const std::pair<const char*, std::vector<std::string>> languages[] = {
      {"C", {"position", "frame number", "picture type", "size", "picture at", "whole", "MD5"}},
      {"ja_JP.UTF-8", {"位置", "フレーム番号", "タイプ", "サイズ", "画像の位置", "完全", "MD5"}}};
  for (const auto& [locale, heads] : languages) {
    const Result text = Run("--info --records each.frm", locale);
    EXPECT_EQ(text.exit, 0) << text.err;
    // Finds the listing by its first heading at the start of an indented line, as the summary of
    // the file comes before it. Reading starts one character later, behind the newline, so the
    // first line read is the row of headings.
    const std::size_t at = text.out.find("\n  " + heads[0] + " ");
    ASSERT_NE(at, std::string::npos) << text.out;
    std::istringstream lines(text.out.substr(at + 1));
    std::string line;
    std::getline(lines, line);
    // Columns stand two or more blanks apart.
    static const std::regex kGap("  +");
    std::vector<std::string> found;
    // Takes the pieces between the gaps. A single blank does not part columns, which keeps \"frame
    // number\" in one piece; the indent in front gives an empty first piece, which is skipped.
    for (auto cell = std::sregex_token_iterator(line.begin(), line.end(), kGap, -1);
         cell != std::sregex_token_iterator(); ++cell) {
      if (cell->length() > 0) found.push_back(*cell);
    }
    EXPECT_EQ(found, heads) << line;
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(std::getline(lines, line)) << text.out;
      std::istringstream words(line);
      std::string position, number, type, size, offset, whole, digest;
      words >> position >> number >> type;
      // The type of record 3 is printed in more than one word and ends in a closing bracket.
      // Skipping to that bracket brings the reading back in step, so that the next word is the
      // size as in the other rows.
      if (i == 3) words.ignore(std::numeric_limits<std::streamsize>::max(), ')');
      words >> size >> offset >> whole >> digest;
      EXPECT_EQ(position, std::to_string(i)) << line;
      EXPECT_EQ(number, std::to_string(records[i].header.frameNumber)) << line;
      EXPECT_EQ(offset, std::to_string(expected[i].offset)) << line;
      // locale is a pointer to characters, so one side is made a std::string to compare the text
      // and not the address.
      EXPECT_EQ(whole, expected[i].whole ? (locale == std::string("C") ? "yes" : "はい")
                                         : (locale == std::string("C") ? "no" : "いいえ"))
          << line;
      EXPECT_EQ(digest, expected[i].md5.empty() ? "-" : expected[i].md5) << line;
    }
    // No sixth row may follow: the listing ends with the last record.
    EXPECT_FALSE(std::getline(lines, line)) << text.out;
  }
  // Without --records the listing stays out.
  EXPECT_EQ(Run("--info each.frm").out.find("MD5"), std::string::npos);
  EXPECT_FALSE(ParseJson(Run("--info --json each.frm").out)["files"].toArray()[0].toObject()
                   .contains("record_list"));
}

TEST_F(CliTest, ARangeOfFramesBothWaysAndOutOfBoundsIsWrongUsage) {
  WriteFrm("in.frm", 6);
  // 1+3 is a start and a count: records 1, 2 and 3. The form 1-2 used below names the last
  // position instead, and 4- runs to the end.
  Result result = Run("-q --type RAW-8 --range 1+3 in.frm part.avi");
  EXPECT_EQ(result.exit, 0) << result.err;
  std::optional<AviContent> avi = ReadAvi(dir.Path("part.avi"));
  ASSERT_TRUE(avi);
  ASSERT_EQ(avi->frames.size(), 3u);
  // The bitmap is stored bottom line first, so the top line of the picture is the last of 4 rows
  // of 24 bytes and starts at 3 * 8 * 3 = 72. It holds 50, the first sample of record 1.
  EXPECT_EQ(avi->frames[0][3 * 8 * 3], 50);  // the second record's first sample, top line

  // Records written from positions 1 and 2 of the stream keep their numbers.
  result = Run("-q --range 1-2 part.avi back.frm");
  EXPECT_EQ(result.exit, 0) << result.err;
  result = Run("--info back.frm");
  // The numbers are positions in part.avi, not a new count from 0: frames 1 and 2 of the stream
  // become records 1 and 2.
  EXPECT_NE(result.out.find("フレーム番号  1 - 2、"), std::string::npos) << result.out;

  // Through standard output the stream announces the frames of the range.
  result = Run("--type RAW-8 --range 4- in.frm -");
  EXPECT_EQ(result.exit, 0) << result.err;
  // The AVI was caught as text by Run; it is written back to a file because ReadAvi takes a path.
  WriteBytes(dir.Path("piped.avi"), std::vector<uint8_t>(result.out.begin(), result.out.end()));
  avi = ReadAvi(dir.Path("piped.avi"));
  ASSERT_TRUE(avi);
  // Records 4 and 5 are left of six. The headers go out before the frames on a stream that cannot
  // be patched, so the count has to be that of the range and not that of the source.
  ASSERT_EQ(avi->frames.size(), 2u);
  EXPECT_EQ(avi->frames[1][3 * 8 * 3], static_cast<uint8_t>(5 * 50));

  // Each line asks for something its source does not have or allow. in.frm has positions 0 to 5,
  // so 6- starts behind the end and 4-6 runs over it; part.avi has 0 to 2, so 3- finds nothing. A
  // range is refused whole and not trimmed to what is there.
  for (const char* arguments : {"--range 6- in.frm x.avi", "--range 4-6 in.frm y.avi",
                                "--record-numbers 9- in.frm z.avi", "--range 3- part.avi w.frm",
                                "--record-numbers 0-1 part.avi v.frm"}) {
    result = Run(arguments);
    EXPECT_EQ(result.exit, 2) << arguments;
    EXPECT_FALSE(result.err.empty()) << arguments;
  }
  EXPECT_FALSE(fs::exists(dir.Path("x.avi")));
  EXPECT_FALSE(fs::exists(dir.Path("w.frm")));
}

TEST_F(CliTest, InfoShowsTheStreamsOfAnAviAndWhetherItConverts) {
  WriteFrm("in.frm", 3);
  ASSERT_EQ(Run("--split --fps 30000/1001 in.frm ok.avi").exit, 0);
  // 12 bits a pixel: no uncompressed depth and no codec.
  WriteAvi(dir.Path("twelve.avi"), 4, 2, {std::vector<uint8_t>(12, 0)}, 0, 12);
  BITMAPINFOHEADER compressed = torvex_test::Format24(4, 2);
  compressed.biCompression = MakeFourCc('Q', 'Z', 'Q', 'Z');
  ASSERT_TRUE(torvex_test::WriteAvi(dir.Path("qzqz.avi"), torvex_test::VideoStreamInfo(4, 2, 30000),
                                    compressed, {std::vector<uint8_t>(24, 0)}));

  const Result text = Run("--info ok.avi");
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_EQ(
      text.out,
      "ok.avi  AVI  " + std::to_string(fs::file_size(dir.Path("ok.avi"))) +
          " バイト\n"
          "  #  種類  コーデック  サイズ  ビット  レート                   フレーム  時間      "
          "インデックス\n"
          "  0  vids  BI_RGB      8x4     24      30000/1001 (29.970 fps)  3         0.100 秒  "
          "idx1\n"
          "  変換: ストリーム 0 を変換できます\n");

  const Result json = Run("--info --json ok.avi twelve.avi");
  // The question was answered for both files, so the status is 0 even though one of them cannot be
  // converted; that is told by convertible and reason.
  EXPECT_EQ(json.exit, 0) << json.err;
  const QJsonArray files = ParseJson(json.out)["files"].toArray();
  ASSERT_EQ(files.size(), 2);
  const QJsonObject ok = files[0].toObject();
  EXPECT_EQ(ok["kind"].toString(), "avi");
  const QJsonObject stream = ok["streams"].toArray()[0].toObject();
  EXPECT_EQ(stream["type"].toString(), "vids");
  EXPECT_EQ(stream["codec"].toString(), "BI_RGB");
  EXPECT_EQ(stream["width"].toInt(), 8);
  EXPECT_EQ(stream["height"].toInt(), 4);
  EXPECT_FALSE(stream["top_down"].toBool());
  EXPECT_EQ(stream["bit_count"].toInt(), 24);
  EXPECT_EQ(stream["rate"].toInt(), 30000);
  EXPECT_EQ(stream["scale"].toInt(), 1001);
  EXPECT_EQ(stream["frames"].toInt(), 3);
  // The length is frames times scale over rate, 3 * 1001 / 30000 = 0.1001 s, and unlike in the
  // text it is not rounded.
  EXPECT_DOUBLE_EQ(stream["seconds"].toDouble(), 3 * 1001 / 30000.0);
  EXPECT_FALSE(stream["index_kind"].toString().isEmpty());
  EXPECT_EQ(ok["converted_stream"].toInt(), 0);
  EXPECT_TRUE(ok["convertible"].toBool());
  EXPECT_TRUE(ok["reason"].isNull());

  const QJsonObject twelve = files[1].toObject();
  EXPECT_EQ(twelve["streams"].toArray()[0].toObject()["bit_count"].toInt(), 12);
  // A file that cannot be converted has to say why. The wording is left open here; the same kind
  // of file meets its exact message prefix in the test of the run messages.
  EXPECT_FALSE(twelve["convertible"].toBool());
  EXPECT_FALSE(twelve["reason"].toString().isEmpty());

  // Each byte of a code that does not print shows as '.'.
  compressed.biCompression = MakeFourCc('Q', '\x01', 'Q', '\xE9');
  ASSERT_TRUE(torvex_test::WriteAvi(dir.Path("odd.avi"), torvex_test::VideoStreamInfo(4, 2, 30000),
                                    compressed, {std::vector<uint8_t>(24, 0)}));
  const Result odd = Run("--info --json odd.avi");
  const QJsonObject oddFile = ParseJson(odd.out)["files"].toArray()[0].toObject();
  EXPECT_EQ(oddFile["streams"].toArray()[0].toObject()["codec"].toString(), "Q.Q.");

  // A top-down bitmap of 16-bit fields: its size as the picture's, its code by name.
  BITMAPINFOHEADER topDown = torvex_test::Format24(4, 2);
  // A negative height marks a bitmap stored top line first. The picture is still 2 lines high: the
  // sign is shown as \"top-down\" or top_down and must not reach the height. Compression 3 is
  // BI_BITFIELDS.
  topDown.biHeight = -2;
  topDown.biCompression = 3;
  topDown.biBitCount = 16;
  ASSERT_TRUE(torvex_test::WriteAvi(dir.Path("top.avi"), torvex_test::VideoStreamInfo(4, 2, 30000),
                                    topDown, {std::vector<uint8_t>(16, 0)}));
  const Result top = Run("--info top.avi");
  EXPECT_NE(top.out.find("  0  vids  BI_BITFIELDS  4x2 top-down  16"), std::string::npos)
      << top.out;
  const QJsonObject topStream =
      ParseJson(Run("--info --json top.avi").out)["files"].toArray()[0].toObject()["streams"]
          .toArray()[0].toObject();
  EXPECT_EQ(topStream["height"].toInt(), 2);
  EXPECT_TRUE(topStream["top_down"].toBool());
  EXPECT_EQ(topStream["codec"].toString(), "BI_BITFIELDS");
}

TEST_F(CliTest, InfoReadsAnEmptyCaptureButRefusesBytesWithoutARecord) {
  // No bytes at all are a capture with zero records, and --info describes it with status 0. Three
  // bytes are not enough for one header and cannot be a capture, so the other file is refused.
  WriteBytes(dir.Path("empty.frm"), {});
  WriteBytes(dir.Path("crumbs.frm"), {1, 2, 3});
  const Result empty = Run("--info empty.frm");
  EXPECT_EQ(empty.exit, 0) << empty.err;
  EXPECT_NE(empty.out.find("レコード      0 "), std::string::npos) << empty.out;
  for (const auto& [locale, err] :
       {std::pair{"C", "torvex-convert: crumbs.frm: no whole record (3 bytes)\n"},
        std::pair{"ja_JP.UTF-8", "torvex-convert: crumbs.frm: 完全なレコードがありません (3 バイト)\n"}}) {
    const Result crumbs = Run("--info crumbs.frm", locale);
    EXPECT_EQ(crumbs.exit, 1);
    EXPECT_EQ(crumbs.out, "");
    EXPECT_EQ(crumbs.err, err);
  }
  // With --json the reason moves into the file's entry, without the program's name and the file in
  // front.
  EXPECT_EQ(ParseJson(Run("--info --json crumbs.frm").out)["files"].toArray()[0].toObject()["error"]
                .toString(),
            "完全なレコードがありません (3 バイト)");
}

// File names are bytes: one that is no UTF-8 still gives a JSON document,
// each stray byte as U+FFFD.
TEST_F(CliTest, InfoJsonStaysUtf8ForAnyFileName) {
  // The byte E9 stands alone and E6 92 begins a three-byte character that the dot breaks off.
  // Expected are one and two replacement characters, one for each stray byte and not one for each
  // broken sequence.
  WriteFrm("caf\xE9 \xE6\x92.frm", 1);
  // The pattern lets the shell pass on the name's bytes as they lie in the folder, without writing
  // them into the command line.
  const Result json = Run("--info --json caf*.frm");
  EXPECT_EQ(json.exit, 0) << json.err;
  // The document itself carries the replacement characters as escapes, while valid UTF-8 such as
  // the name checked at the end is written as it is. Parsed, both come out as characters.
  EXPECT_NE(json.out.find("\"caf\\ufffd \\ufffd\\ufffd.frm\""), std::string::npos) << json.out;
  EXPECT_EQ(ParseJson(json.out)["files"].toArray()[0].toObject()["path"].toString(),
            QString::fromUtf8("caf\uFFFD \uFFFD\uFFFD.frm"));

  WriteFrm("撮影.frm", 1);
  const Result named = Run("--info --json 撮影.frm");
  EXPECT_NE(named.out.find("\"path\":\"撮影.frm\""), std::string::npos) << named.out;
}

TEST_F(CliTest, InfoTimesAnAudioStreamByItsLengthNotItsChunks) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  // Half a second of 8 kHz PCM: 4000 samples in a few chunks.
  int status = 0;
  // Makes a file with a small video stream and a tone. The video comes first, so the audio is
  // stream 1 in the list read below.
  RunCommand(
      "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=16x16:rate=25 -f lavfi -i "
      "sine=sample_rate=8000 -t 0.5 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
          Quote(dir.Path("sound.avi")),
      &status);
  ASSERT_EQ(status, 0);

  const Result json = Run("--info --json sound.avi");
  EXPECT_EQ(json.exit, 0) << json.err;
  const QJsonArray streams =
      ParseJson(json.out)["files"].toArray()[0].toObject()["streams"].toArray();
  ASSERT_EQ(streams.size(), 2);
  const QJsonObject audio = streams[1].toObject();
  EXPECT_EQ(audio["type"].toString(), "auds");
  // 4000 samples at 8000 a second are 0.5 s. Counting the chunks as if each were one sample would
  // give a length near zero.
  EXPECT_DOUBLE_EQ(audio["seconds"].toDouble(), 0.5);

  const Result text = Run("--info sound.avi");
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_NE(text.out.find(" 0.500 秒"), std::string::npos) << text.out;
  // An audio stream's rate is samples a second. Shown like a frame rate it would read 8000.000
  // fps.
  EXPECT_EQ(text.out.find("8000.000 fps"), std::string::npos) << text.out;
}

// Every stream is named: audio by its WAVEFORMATEX tag; and where a stream
// needs the codec module, each by libavcodec's name, as ffprobe names it.
TEST_F(CliTest, InfoNamesTheCodecOfEveryStream) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "no ffmpeg";
  // One file for each pairing of codecs. The first has raw video and PCM, which need no codec
  // module, so codec_name is expected to be null for both streams; in the others the video needs
  // the module, and then the audio is named through it as well.
  const struct {
    const char* name;
    const char* codecs;  // ffmpeg's options
    const char* video;
    const char* audio;
    bool named;  // libavcodec's names given
  } files[] = {
      {"raw.avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8", "BI_RGB", "PCM", false},
      {"png.avi", "-c:v png -c:a pcm_s16le", "MPNG", "PCM", true},
      {"u8.avi", "-c:v png -c:a pcm_u8", "MPNG", "PCM", true},
      {"float.avi", "-c:v png -c:a pcm_f32le", "MPNG", "IEEE_FLOAT", true},
      {"mulaw.avi", "-c:v mjpeg -c:a pcm_mulaw", "MJPG", "MULAW", true},
  };
  for (const auto& file : files) {
    int status = 0;
    RunCommand("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=16x16:rate=25 -f lavfi -i "
               "sine=sample_rate=8000 -t 0.2 " + std::string(file.codecs) + " " +
                   Quote(dir.Path(file.name)),
               &status);
    ASSERT_EQ(status, 0) << file.name;
    const QJsonArray streams = ParseJson(Run(std::string("--info --json ") + file.name).out)["files"]
                                   .toArray()[0].toObject()["streams"].toArray();
    ASSERT_EQ(streams.size(), 2) << file.name;
    EXPECT_EQ(streams[0].toObject()["codec"].toString(), file.video) << file.name;
    EXPECT_EQ(streams[1].toObject()["codec"].toString(), file.audio) << file.name;
    // ffprobe prints one name a line in the order of the streams, so reading a line for each index
    // pairs it with the same stream of the converter's list.
    std::istringstream probed(RunCommand("ffprobe -v error -show_entries stream=codec_name -of "
                                         "csv=p=0 " + Quote(dir.Path(file.name))));
    for (int i = 0; i < 2; ++i) {
      std::string name;
      std::getline(probed, name);
      const QJsonValue ours = streams[i].toObject()["codec_name"];
      if (file.named) {
        EXPECT_EQ(ours.toString().toStdString(), name) << file.name << " " << i;
      } else {
        EXPECT_TRUE(ours.isNull()) << file.name << " " << i;
      }
    }
  }
  // In the text the library's name stands in brackets behind the code: MPNG (png). PCM alone does
  // not tell the sample format, which pcm_s16le does.
  const Result text = Run("--info png.avi", "C");
  EXPECT_NE(text.out.find("  0  vids  MPNG (png)  "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  1  auds  PCM (pcm_s16le)  "), std::string::npos) << text.out;
}

// A stream whose last position passes what an FRM frame number holds is
// refused whole, as --info says beforehand, and an existing destination
// keeps its bytes; one that fits is converted whole, whatever dwLength says.
TEST_F(CliTest, StreamPositionsPastTheFrameNumberRangeAreRefusedWhole) {
  // Each stream has 20 frames, so its last position is start + 19. From 0x7FFFFFEC that is
  // 2147483647, the largest an int32 holds, and converts; from 0x7FFFFFFE it is 2147483665 and is
  // refused. The rows with a headerLength overwrite the length in the stream header, which must
  // not change the verdict either way.
  struct Case {
    uint32_t start;
    uint32_t headerLength;  // 0: as written
    bool converts;
  } const cases[] = {
      {0, 0xFFFFFFFF, true},  {0x7FFFFFEC, 0, true},  {0x7FFFFFFE, 0, false},
      {0x80000000, 0, false}, {0xFFFFFFFF, 0, false}, {0xFFFFFFFF, 0x7FFFFFFF, false},
  };
  // Stands in the destination before every run. A refused stream has to leave these three bytes,
  // although --force allows them to be overwritten.
  const std::vector<uint8_t> before = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.headerLength);
    WriteAvi(dir.Path("take.avi"), 8, 4,
             std::vector<std::vector<uint8_t>>(20, std::vector<uint8_t>(8 * 3 * 4, 77)), c.start);
    if (c.headerLength != 0) SetStreamHeaderLength(dir.Path("take.avi"), c.headerLength);
    WriteBytes(dir.Path("take.frm"), before);
    // The sum is taken in 64 bits. In 32 bits 0xFFFFFFFF + 19 would wrap to 18 and the expected
    // text would name a small position instead of 4294967314.
    const std::string cause = "stream positions " + std::to_string(c.start) + " to " +
                              std::to_string(int64_t{c.start} + 19) +
                              ": an FRM frame number holds positions up to 2147483647";

    const QJsonObject info =
        ParseJson(Run("--info --json take.avi").out)["files"].toArray()[0].toObject();
    // 20 frames even when the header claims 0xFFFFFFFF: the count comes from the chunks that are
    // there.
    EXPECT_EQ(info["streams"].toArray()[0].toObject()["frames"].toInt(), 20);
    EXPECT_EQ(info["convertible"].toBool(), c.converts);
    EXPECT_EQ(info["reason"].toString().toStdString(), c.converts ? "" : cause);

    const Result result = Run("--force take.avi take.frm");
    if (c.converts) {
      EXPECT_EQ(result.exit, 0) << result.err;
      EXPECT_EQ(result.out, "take.frm: 20 frames\n");
      const std::vector<FrmFrameHeader> headers = FrmHeaders(ReadBytes(dir.Path("take.frm")));
      ASSERT_EQ(headers.size(), 20u);
      // Record numbers are the stream's positions, start included, not a count from 0. Checking
      // the first and the last shows that the whole span fits without a wrap.
      EXPECT_EQ(headers.front().frameNumber, int64_t{c.start});
      EXPECT_EQ(headers.back().frameNumber, int64_t{c.start} + 19);
    } else {
      EXPECT_EQ(result.exit, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err,
                "torvex-convert: take.avi: AVIファイル未サポートエラー発生です: " + cause + "\n");
      EXPECT_EQ(ReadBytes(dir.Path("take.frm")), before);
    }
  }
}

// --info names the stream the conversion takes: of the video streams the one
// of lowest priority, the first of equals, whatever comes before them.
TEST_F(CliTest, InfoAndTheConversionTakeTheSameStream) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  int status = 0;
  // Streams in this order: audio, video of 8 x 4, video of 16 x 8. The sizes differ so that the
  // converted file shows which video was taken.
  RunCommand(
      "ffmpeg -v error -nostdin -y -f lavfi -i sine=duration=0.4 -f lavfi -i "
      "testsrc=size=8x4:rate=5 -f lavfi -i testsrc=size=16x8:rate=5 -t 0.4 -map 0:a -map 1:v "
      "-map 2:v -c:a pcm_s16le -c:v rawvideo -pix_fmt bgr24 " +
          Quote(dir.Path("three.avi")),
      &status);
  ASSERT_EQ(status, 0);
  // A missing or null converted_stream gives -1 and cannot pass for stream 0.
  const auto converted = [&] {
    const QJsonObject file =
        ParseJson(Run("--info --json three.avi").out)["files"].toArray()[0].toObject();
    return file["converted_stream"].toInt(-1);
  };
  EXPECT_EQ(converted(), 1);

  // Priority 1 on the first video stream: the second is taken.
  std::vector<uint8_t> bytes = ReadBytes(dir.Path("three.avi"));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Finds the second stream header: the inner search gives that of the audio, the outer one goes
  // on 4 bytes behind it and gives that of the first video stream.
  const std::size_t strh = text.find("strh", text.find("strh") + 4);
  ASSERT_NE(strh, std::string_view::npos);
  // 8 bytes of chunk name and size, then three fields of 4 bytes, lead to the priority. It is
  // stored low byte first, so one byte makes it 1, behind the 0 of the second video stream.
  bytes[strh + 8 + 12] = 1;  // wPriority, behind fccType, fccHandler and dwFlags
  WriteBytes(dir.Path("three.avi"), bytes);
  EXPECT_EQ(converted(), 2);
  ASSERT_EQ(Run("-q three.avi three.frm").exit, 0);
  // A width of 16 belongs to the second video stream, the one --info has just named. That ties the
  // answer of --info to what the conversion does.
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("three.frm"))).at(0).width, 16);
}

TEST_F(CliTest, EachRunMessageIsFollowedByTheFileAndTheCause) {
  WriteFrm("in.frm", 1);
  ASSERT_EQ(Run("-q in.frm ok.avi").exit, 0);
  // A folder with the name of a capture: the name passes the check of the kind, and the failure
  // comes from the file system with its own reason.
  fs::create_directory(dir.Path("folder.frm"));
  FrmRecord empty = Raw8Record(0, 4, std::vector<uint8_t>(8, 1));
  WriteBytes(dir.Path("narrow.frm"), FrmBytes({empty}));
  WriteBytes(dir.Path("text.avi"), {'h', 'e', 'l', 'l', 'o'});
  WriteAvi(dir.Path("twelve.avi"), 4, 2, {std::vector<uint8_t>(12, 0)}, 0, 12);
  BITMAPINFOHEADER compressed = torvex_test::Format24(4, 2);
  compressed.biCompression = MakeFourCc('Q', 'Z', 'Q', 'Z');
  ASSERT_TRUE(torvex_test::WriteAvi(dir.Path("qzqz.avi"), torvex_test::VideoStreamInfo(4, 2, 30000),
                                    compressed, {std::vector<uint8_t>(24, 0)}));
  // err is how standard error has to begin. Rows that end in a newline fix the whole line, since
  // one line is all that is allowed; those that end in a colon and a blank leave the rest of the
  // cause open.
  struct Case {
    const char* arguments;
    std::string err;
  } const cases[] = {
      {"missing.frm a.avi",
       "torvex-convert: missing.frm: FRMファイルオープンエラー発生です: " + kJaNoFile + "\n"},
      {"folder.frm a.avi",
       "torvex-convert: folder.frm: FRMファイルオープンエラー発生です: " +
           SystemReason(EISDIR, "ja_JP.UTF-8") + "\n"},
      {"narrow.frm a.avi",
       "torvex-convert: narrow.frm: FRMファイル形式エラー発生です: レコード 0 (バイト位置 0): 幅 0\n"},
      {"ok.avi no/such/folder/b.frm",
       "torvex-convert: no/such/folder/b.frm: FRMファイルオープンエラー発生です: " + kJaNoFile +
           "\n"},
      {"text.avi b.frm", "torvex-convert: text.avi: AVIファイルオープンエラー発生です: "},
      {"twelve.avi b.frm",
       "torvex-convert: twelve.avi: ビデオストリームオープンエラー発生です: stream 0 format: "},
      {"qzqz.avi b.frm",
       "torvex-convert: qzqz.avi: ビデオストリームオープンエラー発生です: codec 'QZQZ': no decoder\n"},
      {"in.frm no/such/folder/b.avi",
       "torvex-convert: no/such/folder/b.avi: AVIファイルオープンエラー発生です: " + kJaNoFile +
           "\n"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.exit, 1) << c.arguments;
    EXPECT_TRUE(result.err.starts_with(c.err)) << c.arguments << "\n" << result.err;
    // One line, nothing more.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "") << c.arguments;
  }
  EXPECT_FALSE(fs::exists(dir.Path("b.frm")));
}

TEST_F(CliTest, WarnsOfFramesCompletedWithBlackOrRepeated) {
  std::vector<FrmRecord> records;
  for (int i = 0; i < 3; ++i) records.push_back(Raw8Record(8, 4, std::vector<uint8_t>(32, 7)));
  // 57 is no picture type the converter reads. The record has its place in the sequence, so the
  // frame before is shown again in its stead.
  records[1].header.pictureType = 57;
  records[2].data.resize(12);  // cut short by the end of the file
  WriteBytes(dir.Path("odd.frm"), FrmBytes(records));
  const Result result = Run("-q odd.frm odd.avi");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "");
  // -q silences the result line but not the warnings. Each cause has a line with its own count,
  // and the status stays 0, as an output was written.
  EXPECT_EQ(
      result.err,
      "torvex-convert: odd.frm: 警告: 1 フレームはレコードのデータが足りず、残りを黒にしました\n"
      "torvex-convert: odd.frm: 警告: 1 レコードは読めないピクチャタイプのため、前のフレームを"
      "繰り返しました\n");
  // Three records give three frames: the repeated and the blackened one keep the length of the
  // recording.
  EXPECT_EQ(ReadAvi(dir.Path("odd.avi"))->frames.size(), 3u);

  // An AVI chunk shorter than its frame.
  WriteAvi(dir.Path("short.avi"), 8, 4,
           {std::vector<uint8_t>(96, 1), std::vector<uint8_t>(40, 2), std::vector<uint8_t>(96, 3)});
  // The second chunk has 40 of the 96 bytes of an 8 x 4 frame at 24 bits. From an AVI the warning
  // also names the positions, here from 1 to 1.
  const Result fromAvi = Run("-q short.avi short.frm");
  EXPECT_EQ(fromAvi.exit, 0);
  EXPECT_EQ(fromAvi.err,
            "torvex-convert: short.avi: 警告: 1 フレームはチャンクのデータが足りず、残りを黒に"
            "しました (位置 1〜1)\n");
}

// Causes the warnings name: chunks all short of the format by one size (a
// writer that sized UYVY chunks for 4:2:0) and an 8-bit bitmap without its
// colour table.
TEST_F(CliTest, WarnsOfChunksSizedForAnotherFormatAndOfAMissingColourTable) {
  BITMAPINFOHEADER uyvy = torvex_test::DibFormat(160, 120, 16);
  // At two bytes a pixel 160 x 120 needs 38,400 bytes. The chunks have 28,800, which is one and a
  // half bytes a pixel, the size of 4:2:0. All frames miss by the same amount, so a second line
  // names both sizes beside the usual warning.
  uyvy.biCompression = MakeFourCc('Y', '4', '2', '2');
  ASSERT_TRUE(torvex_test::WriteAvi(dir.Path("sized.avi"),
                                    torvex_test::VideoStreamInfo(160, 120, 30000), uyvy,
                                    {std::vector<uint8_t>(28800, 128), std::vector<uint8_t>(28800, 128)}));
  const Result sized = Run("-q sized.avi sized.frm");
  EXPECT_EQ(sized.exit, 0);
  EXPECT_EQ(sized.err,
            "torvex-convert: sized.avi: 警告: 2 フレームはチャンクのデータが足りず、残りを黒に"
            "しました (位置 0〜1)\n"
            "torvex-convert: sized.avi: 警告: チャンクは 28,800 バイトですが、フォーマットには "
            "38,400 バイト要ります\n");

  // An 8-bit bitmap looks its colours up in a table. None is given here, so the values are read as
  // greys and the warning says so.
  WriteAvi(dir.Path("grey.avi"), 8, 4, {std::vector<uint8_t>(32, 7)}, 0, 8);
  const Result grey = Run("-q grey.avi grey.frm");
  EXPECT_EQ(grey.exit, 0);
  EXPECT_EQ(grey.err,
            "torvex-convert: grey.avi: 警告: 8 ビットのビットマップにカラーテーブルがなく、"
            "グレーとして読みました\n");
}

TEST_F(CliTest, WarnsOfARecordLeftOutForItsDamagedHeader) {
  std::vector<FrmRecord> records(3, Raw8Record(8, 4, std::vector<uint8_t>(32, 7)));
  // The header asks for 16384 x 10922 = 178,946,048 bytes and 64 are there. It follows three
  // records of 72 bytes, so the warning places it at record 3, byte 216.
  records.push_back(Raw8Record(16384, 10922, std::vector<uint8_t>(64, 1)));
  WriteBytes(dir.Path("damaged.frm"), FrmBytes(records));
  const Result result = Run("damaged.frm damaged.avi");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "damaged.avi: 3 frames\n");
  EXPECT_EQ(result.err,
            "torvex-convert: damaged.frm: 警告: 1 レコードはヘッダーの大きさにデータが足りず、"
            "変換しませんでした (最初はレコード 3、バイト位置 216: 16384x10922 に 178946048 "
            "バイト要るところ 64 バイト)\n");
  // The stream keeps the size of the good records. A frame of the damaged size would have needed
  // an AVI of its own or changed the width.
  EXPECT_EQ(ReadAvi(dir.Path("damaged.avi"))->width, 8);
}

// A capture whose headers all claim 16000 x 10000 with one data byte
// each: 480 MB a frame, every frame completed with black.
std::vector<FrmRecord> HugeFrames(int records) {
  // A frame takes 16000 * 10000 * 3 = 480,000,000 bytes as 24-bit video, while a record is 41
  // bytes in the file. So 20000 of them make a source under a megabyte that asks for 9.6 TB of
  // output.
  FrmRecord record = Raw8Record(16000, 10000, {9});
  record.header.dataSize = 1;
  return std::vector<FrmRecord>(static_cast<std::size_t>(records), record);
}

TEST_F(CliTest, ADestinationInUseOrWithoutRoomIsRefusedBeforeAnyFrame) {
  WriteFrm("in.frm", 2);
  ASSERT_EQ(Run("-q in.frm in.avi").exit, 0);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const char* destination : {"busy.avi", "busy.frm"}) {
    WriteBytes(dir.Path(destination), old);
    // Another conversion holds the destination's lock.
    const int held = ::open(dir.Path(destination).c_str(), O_RDWR);
    // A lock by flock belongs to the open file, not to the process or the name, so the converter's
    // own open of the same file meets it. It lasts until the descriptor is closed, which has to
    // wait until the run is over.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const bool toAvi = std::string_view(destination).ends_with(".avi");
    // --force removes the other ground for a refusal, the existing file, so that what remains is
    // the lock. Both kinds are tried, as AVI and FRM are opened by different writers.
    const Result result =
        Run(std::string("--force ") + (toAvi ? "in.frm " : "in.avi ") + destination);
    ::close(held);
    EXPECT_EQ(result.exit, 1) << destination;
    EXPECT_EQ(result.err, "torvex-convert: " + std::string(destination) + ": " +
                              (toAvi ? "AVIファイルオープンエラー発生です"
                                     : "FRMファイルオープンエラー発生です") +
                              ": in use by another conversion\n");
    // The old bytes are still there: the lock has to be asked for before the file is truncated.
    EXPECT_EQ(ReadBytes(dir.Path(destination)), old) << destination;
  }

  // A capture another conversion reads.
  const int reading = ::open(dir.Path("in.frm").c_str(), O_RDONLY);
  // An exclusive lock on the source keeps out a reader as well. other.avi does not exist, so the
  // destination gives no cause to fail.
  ASSERT_EQ(::flock(reading, LOCK_EX), 0);
  const Result read = Run("in.frm other.avi");
  ::close(reading);
  EXPECT_EQ(read.exit, 1);
  EXPECT_EQ(read.err,
            "torvex-convert: in.frm: FRMファイルオープンエラー発生です: in use by another conversion\n");

  // Thousands of 480 MB frames: terabytes, more than the disk holds.
  WriteBytes(dir.Path("huge.frm"), FrmBytes(HugeFrames(20000)));
  const Result result = Run("--split huge.frm huge.avi");
  EXPECT_EQ(result.exit, 1);
  // With --split the first file of several is numbered, so the message names huge-0.avi. The need
  // is worked out from the headers before any frame is written, which is why the test ends quickly
  // and leaves neither name behind.
  EXPECT_TRUE(result.err.starts_with(
      "torvex-convert: huge-0.avi: 変換先のファイルシステムに空きが足りません (書き込み "))
      << result.err;
  EXPECT_FALSE(fs::exists(dir.Path("huge.avi")));
  EXPECT_FALSE(fs::exists(dir.Path("huge-0.avi")));
  // By default one OpenDML file, refused as well.
  const Result one = Run("huge.frm huge.avi");
  EXPECT_EQ(one.exit, 1);
  EXPECT_TRUE(one.err.starts_with(
      "torvex-convert: huge.avi: 変換先のファイルシステムに空きが足りません (書き込み "))
      << one.err;
  EXPECT_FALSE(fs::exists(dir.Path("huge.avi")));
}

// Each output is read back and compared with its source: the lossless AVI,
// the FRM file restored from it, and a 24-bit AVI; restored, the FRM file
// is the source byte for byte.
TEST_F(CliTest, VerifyReadsEveryOutputBack) {
  WriteFrm("cap.frm", 3);
  // The order matters: the first row makes the l.avi that the second restores from. Each run
  // compares its own output with its source and adds a line that says verified.
  const std::pair<std::string, std::string> cases[] = {
      {"--lossless cap.frm l.avi", "l.avi: 3 frames\nl.avi: verified\n"},
      {"l.avi back.frm", "back.frm: 3 frames\nback.frm: verified\n"},
      {"cap.frm c.avi", "c.avi: 3 frames\nc.avi: verified\n"},
  };
  for (const auto& [arguments, out] : cases) {
    const Result result = Run("--verify " + arguments);
    EXPECT_EQ(result.exit, 0) << arguments << result.err;
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
  }
  // The comparison here is the test's own and does not rest on what --verify claims. It holds byte
  // for byte because the lossless way keeps headers and fill, not just pictures.
  EXPECT_EQ(ReadBytes(dir.Path("back.frm")), ReadBytes(dir.Path("cap.frm")));
  // What went to standard output cannot be read back, so the request is refused instead of being
  // left unchecked without a word.
  const Result piped = Run("--verify cap.frm -", "C");
  EXPECT_EQ(piped.exit, 1);
  EXPECT_NE(piped.err.find("-: cannot be verified: an AVI on standard output"), std::string::npos)
      << piped.err;
}

TEST_F(CliTest, ALosslessAviGoesToStandardOutputAsIntoAFile) {
  WriteFrm("cap.frm", 3);
  ASSERT_EQ(Run("-q --lossless cap.frm file.avi").exit, 0);
  // cat stands between so that the converter writes into a pipe, where it cannot go back to fill
  // in sizes. The status is then that of cat; the converter is judged by the bytes that arrive.
  const std::string command = "cd " + Quote(dir.Path("")) + " && " + Quote(TORVEX_CONVERT_PATH) +
                              " -q --lossless cap.frm - | cat >piped.avi";
  int status = -1;
  RunCommand(command, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(dir.Path("piped.avi")), ReadBytes(dir.Path("file.avi")));
  if (HaveProgram("ffmpeg")) {
    // Compares the first frame as an independent decoder sees it with the 32 samples behind the
    // first header. Both go through od in the same layout, and ffmpeg's warnings would go into the
    // same pipe and spoil the comparison.
    EXPECT_EQ(RunCommand("ffmpeg -v warning -i " + Quote(dir.Path("piped.avi")) +
                         " -f rawvideo -pix_fmt gray - 2>&1 | od -An -tu1 -w32 -v | head -1"),
              RunCommand("od -An -tu1 -w32 -v -j40 -N32 " + Quote(dir.Path("cap.frm"))));
  }
}

TEST_F(CliTest, TheDashWritesTheAviToStandardOutputWithoutASeek) {
  std::vector<FrmRecord> records;
  // Five records, four frames: the second has no data and gives none, the third has an unreadable
  // type and repeats the frame before, the last is completed with black. All of that has to be
  // known before the header goes into the pipe.
  for (int i = 0; i < 5; ++i) records.push_back(Raw8Record(8, 4, std::vector<uint8_t>(32, 40 * i)));
  records[1].header.dataSize = 0;  // no frame
  records[1].data.clear();
  records[2].header.pictureType = 57;  // the frame before again
  records[4].data.resize(10);          // cut short
  WriteBytes(dir.Path("cap.frm"), FrmBytes(records));
  ASSERT_EQ(Run("-q cap.frm file.avi").exit, 0);

  // Into a pipe; the result line goes to standard error.
  const std::string piped = dir.Path("piped.avi");
  // Used three times with a different end, so standard output is left open here. err.txt is
  // written anew by each use and has to be read before the next.
  const std::string command = "cd " + Quote(dir.Path("")) + " && " + Quote(TORVEX_CONVERT_PATH) +
                              " cap.frm - 2>" + Quote(dir.Path("err.txt"));
  RunCommand(command + " | cat >" + Quote(piped));
  // With the AVI on standard output the result line cannot go there too. It moves to standard
  // error, ahead of the warnings, and names the output as a dash.
  EXPECT_EQ(
      Text(dir.Path("err.txt")),
      "-: 4 frames\n"
      "torvex-convert: cap.frm: 警告: 1 フレームはレコードのデータが足りず、残りを黒にしました\n"
      "torvex-convert: cap.frm: 警告: 1 レコードは読めないピクチャタイプのため、前のフレームを"
      "繰り返しました\n");
  EXPECT_EQ(ReadBytes(piped), ReadBytes(dir.Path("file.avi")));
  // Standard output is written from where it stands, not opened again.
  const std::string log = dir.Path("log.bin");
  WriteBytes(log, {'l', 'o', 'g'});
  // The file is opened for appending with 3 bytes in it. Opening standard output again by name, or
  // seeking to its start, would overwrite the marker; it has to stay in front of a complete AVI.
  RunCommand(command + " >>" + Quote(log));
  std::vector<uint8_t> appended = {'l', 'o', 'g'};
  const std::vector<uint8_t> file = ReadBytes(dir.Path("file.avi"));
  appended.insert(appended.end(), file.begin(), file.end());
  EXPECT_EQ(ReadBytes(log), appended);
  if (HaveProgram("ffprobe")) {
    EXPECT_EQ(RunCommand(command + " | ffprobe -v error -count_frames -show_entries "
                                   "stream=codec_name,width,height,nb_read_frames -of csv=p=0 -"),
              "rawvideo,8,4,4\n");
  }

  // Each row is one thing standard output cannot take: an FRM file, a batch, and an output that
  // needs several files. The first two show in the arguments and give 2, the last only in the
  // headers of the source and gives 1.
  const struct {
    std::string arguments;
    int exit;
    std::string err;
  } refusals[] = {
      {"file.avi -", 2,
       "torvex-convert: 標準出力 (-) へは FRM ファイルから変換した AVI だけを書けます: "
       "file.avi\n"},
      {"cap.frm cap.frm -", 2, "torvex-convert: 複数の変換元の後には既存のディレクトリを指定"},
      // Ten 480 MB frames need a split.
      {"--split huge.frm -", 1,
       "torvex-convert: -: AVIファイルオープンエラー発生です: 10 frames need 4 AVI files, and standard output takes one\n"},
  };
  // Ten frames of 480 MB are 4.8 GB, more than one file of a split takes.
  WriteBytes(dir.Path("huge.frm"), FrmBytes(HugeFrames(10)));
  for (const auto& refusal : refusals) {
    const Result result = Run(refusal.arguments);
    EXPECT_EQ(result.exit, refusal.exit) << refusal.arguments;
    EXPECT_TRUE(result.err.starts_with(refusal.err)) << result.err;
    EXPECT_EQ(result.out, "") << refusal.arguments;
  }
}

namespace {

// Starts the converter with `arguments` in `folder`, its standard output and
// error into files there, its standard input `input` when given; gives its
// process id.
pid_t Start(const std::string& folder, const std::vector<std::string>& arguments,
            int input = -1) {
  // Forks and executes the converter directly. With a shell between, as in Run, the process id
  // would be the shell's and a signal might not reach the converter. The caller has to wait for
  // the id that is returned.
  const pid_t child = ::fork();
  if (child == 0) {
    // The child leaves by _exit when something fails, so that it does not run the test program's
    // exit handlers or flush its buffers a second time.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    if (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) ::_exit(126);
    // The names are relative and so come after the change of folder. The logs stay there for the
    // test to read, unlike those of Run, and the next start overwrites them.
    std::freopen("stdout.txt", "w", stdout);
    std::freopen("stderr.txt", "w", stderr);
    std::vector<char*> argv = {const_cast<char*>(TORVEX_CONVERT_PATH)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(TORVEX_CONVERT_PATH, argv.data());
    ::_exit(127);
  }
  return child;
}

// Waits until `path` holds more than `bytes` bytes or the process ended.
bool WaitForBytes(pid_t child, const std::string& path, uintmax_t bytes) {
  // Looks every millisecond and has no time limit of its own: it ends when the file has grown or
  // the process has. After false the process has already been waited for, and its id must not be
  // used again.
  for (;;) {
    std::error_code error;
    // While the file does not exist, file_size sets the error and returns the largest value there
    // is. That is more than `bytes`, so without the second condition the wait would end at once.
    if (fs::file_size(path, error) > bytes && !error) return true;
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return false;
    ::usleep(1000);
  }
}

}  // namespace

TEST_F(CliTest, ASignalStopsAfterTheFrameInHandWithTheFilesFinished) {
  // Many small records, so that the conversion is still running when the
  // signal comes: a stop leaves every frame written readable.
  std::vector<FrmRecord> records(400000, Raw8Record(8, 4, std::vector<uint8_t>(32, 9)));
  WriteBytes(dir.Path("long.frm"), FrmBytes(records));
  // The statuses follow the shell's custom of 128 plus the signal's number: SIGINT is 2 and gives
  // 130, SIGTERM is 15 and gives 143.
  const struct {
    std::vector<std::string> arguments;
    const char* output;
    int signal;
    int exit;
  } cases[] = {
      {{"long.frm", "long.avi"}, "long.avi", SIGINT, 130},
      {{"long.frm", "term.avi"}, "term.avi", SIGTERM, 143},
  };
  for (const auto& c : cases) {
    const pid_t child = Start(dir.Path(""), c.arguments);
    // A frame takes 104 bytes in the file, 8 of chunk header and 96 of picture, so 64 KiB mean
    // some 600 of the 400000 frames: enough to be under way and far from the end.
    ASSERT_TRUE(WaitForBytes(child, dir.Path(c.output), 64 * 1024)) << "ended before the signal";
    ::kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The process has to exit by itself. One killed by the signal would leave no closed index
    // behind, and its wait status would not count as an exit.
    ASSERT_TRUE(WIFEXITED(status)) << c.output;
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.output;
    const std::string err = Text(dir.Path("stderr.txt"));
    EXPECT_EQ(err, "torvex-convert: long.frm: 変換を中断しました\n");
    const std::optional<AviContent> avi = ReadAvi(dir.Path(c.output));
    ASSERT_TRUE(avi) << c.output;
    // Readable is not enough: there must be frames, and fewer than the source has, or the signal
    // came too late to test anything.
    EXPECT_GT(avi->frames.size(), 0u);
    EXPECT_LT(avi->frames.size(), records.size());
    // The result line says the file was cut short by the signal.
    EXPECT_EQ(Text(dir.Path("stdout.txt")), std::string(c.output) + ": " +
                                                std::to_string(avi->frames.size()) +
                                                " frames (interrupted)\n");
    if (HaveProgram("ffprobe")) {
      // Lets ffprobe count the packets and compares with the frames read here, so the file is
      // finished for another reader too.
      const std::string frames = RunCommand(
          "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
          "stream=nb_read_packets -of csv=p=0 " +
          Quote(dir.Path(c.output)));
      EXPECT_EQ(frames, std::to_string(avi->frames.size()) + "\n");
    }
  }

  // On standard output nothing can be patched back: the stream ends short,
  // after the last whole frame, its headers already sized for every record.
  const pid_t child = Start(dir.Path(""), {"--split", "long.frm", "-"});
  // Here the AVI itself lands in stdout.txt, so that is the file to watch.
  ASSERT_TRUE(WaitForBytes(child, dir.Path("stdout.txt"), 64 * 1024)) << "ended before the signal";
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string err = Text(dir.Path("stderr.txt"));
  EXPECT_TRUE(err.starts_with("-: ")) << err;
  EXPECT_TRUE(err.ends_with(" frames (interrupted)\ntorvex-convert: long.frm: 変換を中断しました\n")) << err;
  // The line starts with a dash, a colon and a blank; behind these 3 characters stoul reads the
  // count and stops at the blank.
  const std::size_t frames = std::stoul(err.substr(3));
  const std::string cut = Text(dir.Path("stdout.txt"));
  const std::size_t movi = cut.find("movi");
  ASSERT_NE(movi, std::string::npos);
  // Chunk header and picture of one frame: 8 + 8 * 3 * 4 = 104 bytes. Such a size needs no
  // padding, so the place of every chunk can be worked out.
  const std::size_t chunk = 8 + 96;
  // The stream ends exactly behind the last frame that was counted: no half chunk and no index.
  EXPECT_EQ(cut.size(), movi + 4 + frames * chunk);
  // The last frame starts with its chunk name where the count says it does.
  EXPECT_EQ(cut.compare(movi + 4 + (frames - 1) * chunk, 4, "00db"), 0);
  uint32_t riffSize = 0;
  // The size of the whole stands behind the four letters RIFF, low byte first.
  std::memcpy(&riffSize, cut.data() + 4, 4);
  // All chunks, then an index entry for each (idx1 header and RIFF header
  // outside the count cancel out).
  EXPECT_EQ(riffSize, movi + 4 + records.size() * (chunk + 16));
}

TEST_F(CliTest, StandardInputIsReadAsItsRecordsArrive) {
  WriteFrm("cap.frm", 5);
  ASSERT_EQ(Run("-q cap.frm file.avi").exit, 0);
  // cat feeds the converter through a pipe, so the source has no size and cannot be read twice.
  // The converter comes last in the pipeline, which makes the status RunCommand gives its own.
  const std::string converter = "cd " + Quote(dir.Path("")) + " && cat cap.frm | " +
                                Quote(TORVEX_CONVERT_PATH);
  // One OpenDML file, or with --split numbered files, as the count is not
  // known in advance.
  int status = -1;
  EXPECT_EQ(RunCommand(converter + " - piped.avi", &status), "piped.avi: 5 frames\n");
  EXPECT_EQ(status, 0);
  // The file made from the pipe equals the one made from the capture, although the count was
  // unknown at the start: it was filled in afterwards, as the destination can be written again.
  EXPECT_EQ(ReadBytes(dir.Path("piped.avi")), ReadBytes(dir.Path("file.avi")));
  ASSERT_EQ(Run("-q --split cap.frm split.avi").exit, 0);
  // The number is there from the first file on, because nobody knows yet whether a second will
  // follow. From a file the count is known, and a single output keeps the plain name split.avi;
  // the contents are equal.
  EXPECT_EQ(RunCommand(converter + " --split - piped.avi"), "piped-0.avi: 5 frames\n");
  EXPECT_EQ(ReadBytes(dir.Path("piped-0.avi")), ReadBytes(dir.Path("split.avi")));
  // Onto standard output without sizes, counts or index: ffmpeg reads the
  // frames of the file.
  if (HaveProgram("ffprobe")) {
    EXPECT_EQ(RunCommand(converter +
                         " - - 2>/dev/null | ffprobe -v warning -count_frames -show_entries "
                         "stream=width,height,nb_read_frames -of csv=p=0 - 2>&1"),
              "8,4,5\n");
    // framemd5 prints a line with a digest for every frame. Lines that begin with # describe the
    // stream and are dropped, so what is compared is the frames and their times.
    const std::string frames = "ffmpeg -v warning -i - -f framemd5 - 2>&1 | grep -v '^#'";
    EXPECT_EQ(RunCommand(converter + " - - 2>/dev/null | " + frames),
              RunCommand("cat " + Quote(dir.Path("file.avi")) + " | " + frames));
  }
  // A range past the input is wrong usage, told once the input has ended.
  const std::string range = RunCommand(converter + " --range 2+2 - ranged.avi 2>&1", &status);
  EXPECT_EQ(status, 0) << range;
  EXPECT_EQ(range, "ranged.avi: 2 frames\n");
  RunCommand(converter + " --range 5- - beyond.avi 2>&1", &status);
  // RunCommand gives the wait status, so the exit code has to be taken out of it before it is
  // compared; the comparisons with 0 above need no such step.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_FALSE(fs::exists(dir.Path("beyond.avi")));
  // --fo stays --force; --fol is --follow.
  EXPECT_EQ(Run("--fo cap.frm file.avi").exit, 0);
  // The value is the seconds to wait for more. The capture does not grow, so the run ends after a
  // tenth of a second with the five frames it has.
  const Result followed = Run("--fol=0.1 cap.frm followed.avi");
  EXPECT_EQ(followed.exit, 0) << followed.err;
  EXPECT_EQ(followed.out, "followed.avi: 5 frames\n");

  // A second picture size cannot go into the one stream.
  WriteBytes(dir.Path("sizes.frm"), FrmBytes({Raw8Record(8, 4, std::vector<uint8_t>(32, 1)),
                                              Raw8Record(4, 2, std::vector<uint8_t>(8, 2))}));
  // Standard error is tied to the pipe before standard output is dropped, so just the messages
  // arrive.
  const std::string sizes = RunCommand("cd " + Quote(dir.Path("")) + " && cat sizes.frm | " +
                                           Quote(TORVEX_CONVERT_PATH) + " - - 2>&1 >/dev/null",
                                       &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(sizes.find("the picture size changes to 4x2: each size needs an AVI file of its own"),
            std::string::npos)
      << sizes;
  // Into one OpenDML file too; the frames before stay in it.
  const std::string intoFile = RunCommand("cd " + Quote(dir.Path("")) + " && cat sizes.frm | " +
                                              Quote(TORVEX_CONVERT_PATH) + " - sizes.avi 2>&1",
                                          &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(intoFile.find("one OpenDML file is written (numbered files with a split)"),
            std::string::npos)
      << intoFile;
  // The failure comes at the second record, when the first is already written. The file is closed
  // properly all the same and holds that one frame.
  const std::optional<AviContent> kept = ReadAvi(dir.Path("sizes.avi"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->frames.size(), 1u);

  fs::create_directory(dir.Path("out"));
  // Standard input counts as an FRM source: it cannot be one of several, cannot go into a folder,
  // where it would need a name, and cannot become another FRM file. --follow asks for an FRM
  // source and for a number above zero without a unit.
  const struct {
    const char* arguments;
    const char* err;
  } refusals[] = {
      {"- out", "標準入力 (-) は一つだけの変換元として"},
      {"- cap.frm out", "標準入力 (-) は一つだけの変換元として"},
      {"- x.frm", "x.frm: 変換先ファイルのタイプが不正です"},
      {"--follow file.avi x.frm", "--follow は FRM ファイルの変換元にだけ指定できます: file.avi"},
      {"--follow=0 cap.frm x.avi", "--follow の秒数が不正です: 0 "},
      {"--follow=1s cap.frm x.avi", "--follow の秒数が不正です: 1s "},
  };
  for (const auto& refusal : refusals) {
    const Result result = Run(refusal.arguments);
    EXPECT_EQ(result.exit, 2) << refusal.arguments;
    EXPECT_NE(result.err.find(refusal.err), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(dir.Path("x.avi")));
  // Both names serve as destinations of refused lines; neither may be created.
  EXPECT_FALSE(fs::exists(dir.Path("x.frm")));
}

TEST_F(CliTest, ASignalEndsAPipeStillOpenWithAValidAvi) {
  WriteFrm("cap.frm", 3);
  ASSERT_EQ(Run("-q --split cap.frm file.avi").exit, 0);
  int input[2] = {-1, -1};
  ASSERT_EQ(::pipe(input), 0);
  // The child has its own copy of the read end, so the test closes its own at once. The write end
  // stays open until the converter has ended: the input thus never comes to its end, and the
  // signal is what stops the run.
  const pid_t child = Start(dir.Path(""), {"--split", "-", "out.avi"}, input[0]);
  ::close(input[0]);
  const std::vector<uint8_t> bytes = ReadBytes(dir.Path("cap.frm"));
  // 216 bytes fit into the pipe at once, so the write does not block while the converter is still
  // starting.
  ASSERT_EQ(::write(input[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Every frame is in once the file holds all but its index.
  const uintmax_t index = 8 + 3 * 16;
  ASSERT_TRUE(WaitForBytes(child, dir.Path("out-0.avi"), fs::file_size(dir.Path("file.avi")) -
                                                             index - 1))
      << "ended before the signal";
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(input[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(Text(dir.Path("stdout.txt")), "out-0.avi: 3 frames (interrupted)\n");
  EXPECT_EQ(Text(dir.Path("stderr.txt")), "torvex-convert: -: 変換を中断しました\n");
  // Stopped by the signal, the file is the same byte for byte as one from a source that ended
  // normally, index and sizes included.
  EXPECT_EQ(ReadBytes(dir.Path("out-0.avi")), ReadBytes(dir.Path("file.avi")));
}

TEST_F(CliTest, BayerCapturesRoundTripThroughAColourAvi) {
  // Two random mosaic frames of 36 x 10 per pattern and method: the AVI is
  // in colour, and mosaicing it again gives RAW-8 back byte for byte and
  // RAW-12 as its grey values shifted up.
  std::mt19937 random(21);
  for (const char* pattern : {"RGGB", "BGGR", "GRBG", "GBRG"}) {
    for (const char* method : {"", "--demosaic bilinear", "--demosaic MALVAR"}) {
      for (const PictureType type : {PictureType::kRaw8, PictureType::kRaw12}) {
        const bool wide = type == PictureType::kRaw12;
        std::vector<FrmRecord> records;
        for (int f = 0; f < 2; ++f) {
          std::vector<uint8_t> samples((wide ? 2 : 1) * 36 * 10);
          for (auto& s : samples) s = static_cast<uint8_t>(random());
          // A RAW-12 sample takes two bytes, so 36 x 10 needs 720. The helper counts one byte a
          // sample and is given a width of 72; the real width is set in the next line.
          FrmRecord record = Raw8Record(36 * (wide ? 2 : 1), 10, samples);
          record.header.width = 36;
          record.header.pictureType = static_cast<int32_t>(type);
          records.push_back(record);
        }
        WriteBytes(dir.Path("in.frm"), FrmBytes(records));
        // Pattern and method are the same in both directions. The way back picks samples by the
        // pattern, and another one would take them from the wrong colours.
        const std::string options = std::string("--force --bayer ") + pattern + " " + method;
        const std::string what = options + (wide ? " RAW-12" : " RAW-8");
        ASSERT_EQ(Run(options + " in.frm out.avi").exit, 0) << what;
        const auto avi = ReadAvi(dir.Path("out.avi"));
        ASSERT_TRUE(avi && avi->frames.size() == 2) << what;
        bool colour = false;
        // Looks for one pixel in the first stored row whose blue and green differ. Random samples
        // make that all but certain, and an output left grey would fail.
        for (std::size_t i = 0; i + 2 < 36 * 3; i += 3) {
          colour = colour || avi->frames[0][i] != avi->frames[0][i + 1];
        }
        EXPECT_TRUE(colour) << what;
        // RAW-8 is what comes back without a type; RAW-12 has to be asked for.
        ASSERT_EQ(Run(options + (wide ? " --type RAW-12" : "") + " out.avi back.frm").exit, 0)
            << what;
        const std::vector<uint8_t> back = ReadBytes(dir.Path("back.frm"));
        const std::vector<FrmFrameHeader> headers = FrmHeaders(back);
        ASSERT_EQ(headers.size(), 2u) << what;
        std::size_t at = 0;
        for (int f = 0; f < 2; ++f) {
          EXPECT_EQ(headers[f].pictureType, static_cast<int32_t>(type)) << what;
          std::vector<uint8_t> expected = records[f].data;
          if (wide) {
            for (std::size_t i = 0; i < expected.size(); i += 2) {
              // Samples are stored high byte first. Of the 12 bits the video keeps the upper 8,
              // and the lower 4 come back as zero: 0x1234 is masked to 0x230 and written as 02 30.
              const unsigned sample = (expected[i] << 8 | expected[i + 1]) & 0xFF0;
              expected[i] = static_cast<uint8_t>(sample >> 8);
              expected[i + 1] = static_cast<uint8_t>(sample);
            }
          }
          const auto data = back.begin() + static_cast<std::ptrdiff_t>(at + 40);
          EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data)) << what << " frame " << f;
          // Goes on by the size the header gives, not by that of the expected samples, since a
          // written record may have fill behind its picture.
          at += 40 + headers[f].dataSize;
        }
      }
    }
  }
}

TEST_F(CliTest, BayerNeedsRawRecordsAndRawTypesToWrite) {
  // A capture with a UYVY-8 record after a RAW-8 one is refused before
  // anything is written, naming the type and the file; read as RAW-8 it is a
  // mosaic.
  std::vector<FrmRecord> records = {Raw8Record(4, 2, std::vector<uint8_t>(8, 9)),
                                    Raw8Record(4, 2, {})};
  records[1].header.pictureType = 0;
  records[1].data = std::vector<uint8_t>(16, 128);
  records[1].header.dataSize = 16;
  WriteBytes(dir.Path("mixed.frm"), FrmBytes(records));
  // The UYVY-8 record is the second, so all headers have to be looked at before the output is
  // opened. Status 2, and no out.avi, show that this happens.
  Result result = Run("--bayer rggb mixed.frm out.avi");
  EXPECT_EQ(result.exit, 2);
  EXPECT_NE(result.err.find("mixed.frm のレコードは UYVY-8"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir.Path("out.avi")));
  result = Run("--bayer rggb --type yuy2 mixed.frm out.avi");
  EXPECT_EQ(result.exit, 2);
  EXPECT_NE(result.err.find("RAW-12 のレコードにだけ使えます: YUY2-8"), std::string::npos)
      << result.err;
  // Reading both records as RAW-8 makes them a mosaic. The out.avi made here is also the source of
  // the first two lines refused below.
  ASSERT_EQ(Run("--bayer rggb --type RAW-8 mixed.frm out.avi").exit, 0);

  // Arguments and the piece of the message that names what was wrong. Writing from an AVI needs a
  // raw type to put the mosaic into; --demosaic means nothing without a pattern; unknown names are
  // repeated as they were given.
  const std::pair<const char*, const char*> refused[] = {
      {"--bayer GBRG --type UYVY out.avi back.frm", "UYVY-8"},
      {"--bayer GBRG --type auto out.avi back.frm", "auto"},
      {"--demosaic bilinear mixed.frm x.avi", "--demosaic は --bayer と共に"},
      {"--bayer RGBG mixed.frm x.avi", "不明なベイヤー配列です: RGBG"},
      {"--bayer RGGB --demosaic vng mixed.frm x.avi", "不明なデモザイク方式です: vng"},
  };
  for (const auto& [arguments, named] : refused) {
    result = Run(arguments);
    EXPECT_EQ(result.exit, 2) << arguments;
    EXPECT_NE(result.err.find(named), std::string::npos) << arguments << ": " << result.err;
  }
  EXPECT_FALSE(fs::exists(dir.Path("back.frm")));
}

TEST_F(CliTest, DroppedFramesKeepTheirTimeUnlessPackedAndEveryRunSaysWhichItMet) {
  // 10 11 17 18 lose five frames; 3 goes back.
  std::vector<FrmRecord> records;
  for (const int32_t number : {10, 11, 17, 18, 3}) {
    records.push_back(Raw8Record(8, 4, std::vector<uint8_t>(32, static_cast<uint8_t>(number))));
    records.back().header.frameNumber = number;
  }
  WriteBytes(dir.Path("gap.frm"), FrmBytes(records));
  // From 11 to 17 the numbers 12 to 16 are missing: one gap of five. As the only one it is first,
  // last and largest at once. How the line ends depends on whether the gap is filled.
  const std::string gapLine =
      "torvex-convert: gap.frm: gaps in the frame numbers: 1, frames missing: 5 (largest gap 5, "
      "first from frame 12, last from frame 12); ";
  // From 18 back to 3 is no gap, as no count of missing frames follows from it. It is reported
  // apart, at record 4 counted from 0, and nothing is put in its place.
  const std::string breakLine =
      "torvex-convert: gap.frm: breaks in the frame numbers: 1 (a number going back, or more "
      "than 10000 missing; records 4-4); not filled\n";
  Result result = Run("gap.frm gap.avi", "C");
  EXPECT_EQ(result.exit, 0);
  // Five records and five empty frames for the numbers 12 to 16 make ten.
  EXPECT_EQ(result.out, "gap.avi: 10 frames (5 empty)\n");
  EXPECT_EQ(result.err,
            gapLine + "each missing frame is an empty one showing the frame before\n" + breakLine);
  result = Run("--packed gap.frm packed.avi", "C");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "packed.avi: 5 frames\n");
  EXPECT_EQ(result.err, gapLine + "the frames follow one another (--packed)\n" + breakLine);
  result = Run("--force gap.frm gap.avi", "ja_JP.UTF-8");
  EXPECT_NE(result.err.find("gap.frm: フレーム番号の欠け 1 か所、欠けたフレーム 5"),
            std::string::npos)
      << result.err;
  if (HaveProgram("ffprobe")) {
    const auto times = [&](const std::string& name) {
      return RunCommand("ffprobe -v error -show_entries frame=pts -of csv=p=0 " +
                        Quote(dir.Path(name)));
    };
    // ffprobe lists the frames that have data. The first two stand at 0 and 1, the empty ones take
    // 2 to 6, so 17 and 18 come at 7 and 8; the record after the break simply follows at 9.
    // Packed, the five are counted through.
    EXPECT_EQ(times("gap.avi"), "0\n1\n7\n8\n9\n");
    EXPECT_EQ(times("packed.avi"), "0\n1\n2\n3\n4\n");
  }

  // Standard output knows the empty chunks before the headers.
  RunCommand("cd " + Quote(dir.Path("")) + " && " + Quote(TORVEX_CONVERT_PATH) +
             " -q gap.frm - | cat >" + Quote(dir.Path("piped.avi")));
  // A pipe gets the same file, so the gaps must have been counted from the headers before the
  // first byte went out.
  EXPECT_EQ(ReadBytes(dir.Path("piped.avi")), ReadBytes(dir.Path("gap.avi")));

  // frames counts the empty ones in and empty_frames says how many they are, so 10 less 5 gives
  // the records.
  const QJsonObject json = ParseJson(Run("--force --json gap.frm gap.avi").out);
  EXPECT_EQ(json["outputs"].toArray()[0].toObject()["frames"].toInt(), 10);
  EXPECT_EQ(json["outputs"].toArray()[0].toObject()["empty_frames"].toInt(), 5);
  const QJsonObject gaps = json["gaps"].toObject();
  EXPECT_EQ(gaps["count"].toInt(), 1);
  EXPECT_EQ(gaps["missing"].toInt(), 5);
  EXPECT_EQ(gaps["largest"].toInt(), 5);
  EXPECT_EQ(gaps["first"].toInt(), 12);
  EXPECT_EQ(gaps["last"].toInt(), 12);
  EXPECT_TRUE(gaps["kept"].toBool());
  EXPECT_EQ(json["number_breaks"].toObject()["count"].toInt(), 1);
  EXPECT_EQ(json["number_breaks"].toObject()["first"].toInt(), 4);

  // Back to FRM the empty chunks give no record: the numbers show the gap.
  result = Run("gap.avi back.frm", "C");
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "back.frm: 5 frames\n");
  // Seen from the AVI the gap is a run of empty chunks, told by its position 2 in the stream and
  // no longer by the original number 12.
  EXPECT_EQ(result.err,
            "torvex-convert: gap.avi: runs of empty chunks: 1, dropped frames: 5 (largest run 5, "
            "first from position 2, last from position 2); no record for them, the records' "
            "numbers skip them\n");
  const auto numbers = [&](const std::string& name) {
    std::vector<int32_t> found;
    for (const FrmFrameHeader& header : FrmHeaders(ReadBytes(dir.Path(name)))) {
      found.push_back(header.frameNumber);
    }
    return found;
  };
  // The five empty positions 2 to 6 are skipped in the numbers. The original 10, 11, 17, 18 and 3
  // are gone, as an AVI carries positions; the width of the gap is kept.
  EXPECT_EQ(numbers("back.frm"), (std::vector<int32_t>{0, 1, 7, 8, 9}));
  EXPECT_EQ(Run("--packed gap.avi each.frm").out, "each.frm: 10 frames\n");
  // With --packed the empty chunks give records too, each the picture before again, and the
  // numbers run without a gap.
  EXPECT_EQ(numbers("each.frm"), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // Outputs that hold every frame, the empty ones counted, are kept.
  EXPECT_EQ(Run("-n gap.frm gap.avi").out, "gap.avi: 10 frames (5 empty) (skipped)\n");
  EXPECT_EQ(Run("-n gap.avi back.frm").out, "back.frm: 5 frames (skipped)\n");
  // --packed has to be repeated here: without it five records would be expected, and the ten in
  // each.frm would not match.
  EXPECT_EQ(Run("-n --packed gap.avi each.frm").out, "each.frm: 10 frames (skipped)\n");
}
