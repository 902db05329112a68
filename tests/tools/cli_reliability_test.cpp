// torvex-convert and torvex-make-sample against what the file system can do
// to them: links between a batch's files, a file-size limit, names that
// could pass for other lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>

#include "tests/convert/convert_test_support.h"
#include "tests/support/system_reason.h"
#include "tools/torvex-convert/shown_name.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

struct Result {
  int exit = -1;  // 128 + the signal's number when one ended the program
  std::string out;
  std::string err;
};

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs `program` with `arguments` as they are (no shell between) in
// `folder`, its output and error in files of `logs`; with a limit, the
// child's files are held to that many bytes and SIGXFSZ is left at its
// default, so that only the program itself can turn it away.
Result RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, const std::string& logs,
                  std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  const std::string out = logs + "/stdout.txt";
  const std::string err = logs + "/stderr.txt";
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    if (fileSizeLimit) {
      const rlimit limit{*fileSizeLimit, *fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || error < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(error, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Result result;
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Text(out);
  result.err = Text(err);
  return result;
}

using Contents = std::map<std::string, std::vector<uint8_t>>;

// Every file under `folder` with its bytes; links by the bytes they lead to.
Contents ContentsOf(const std::string& folder) {
  Contents contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) {
      contents[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path().string());
    }
  }
  return contents;
}

// The names of the files made, removed or changed between the two.
std::vector<std::string> Changed(const Contents& before, const Contents& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    if (now == after.end() || now->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) names.push_back(name);
  }
  return names;
}

class CliReliabilityTest : public testing::Test {
 protected:
  Result Convert(const std::vector<std::string>& arguments,
                 std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    return RunProgram(TORVEX_CONVERT_PATH, arguments, files.Path(""), logs.Path(""), fileSizeLimit);
  }

  Result MakeSample(const std::vector<std::string>& arguments,
                    std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    return RunProgram(TORVEX_MAKE_SAMPLE, arguments, files.Path(""), logs.Path(""), fileSizeLimit);
  }

  // `frames` RAW-8 records of width x height, each frame its own ramp.
  void WriteFrm(const std::string& name, int frames, int32_t width = 8, int32_t height = 4) {
    std::vector<FrmRecord> records;
    for (int f = 0; f < frames; ++f) {
      std::vector<uint8_t> samples(static_cast<std::size_t>(width) * height);
      std::iota(samples.begin(), samples.end(), static_cast<uint8_t>(f * 50));
      records.push_back(Raw8Record(width, height, samples));
    }
    WriteBytes(files.Path(name), FrmBytes(records));
  }

  TempDir files;
  TempDir logs;
};

}  // namespace

// An output that already exists as a link to another source of the batch
// would overwrite that source before its own conversion reads it: the batch
// is refused before anything runs, by device and inode, numbered split
// outputs and both directions included.
TEST_F(CliReliabilityTest, ABatchNeverWritesOverAnotherSourceThroughALink) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> links;
    std::vector<std::string> sources;
    const char* err;
  } const cases[] = {
      {"hard link to the AVI source",
       [](const TempDir& d) { fs::create_hard_link(d.Path("b.avi"), d.Path("D/a.avi")); },
       {"a.frm", "b.avi"},
       "変換先が他の変換元と同じファイルです: a.frm の変換先 D/a.avi と b.avi\n"},
      {"symbolic link to the AVI source",
       [](const TempDir& d) { fs::create_symlink("../b.avi", d.Path("D/a.avi")); },
       {"a.frm", "b.avi"},
       "変換先が他の変換元と同じファイルです: a.frm の変換先 D/a.avi と b.avi\n"},
      {"numbered split output",
       [](const TempDir& d) { fs::create_symlink("../b.avi", d.Path("D/a-1.avi")); },
       {"a.frm", "b.avi"},
       "変換先が他の変換元と同じファイルです: a.frm の変換先 D/a-1.avi と b.avi\n"},
      {"hard link to the FRM source",
       [](const TempDir& d) { fs::create_hard_link(d.Path("a.frm"), d.Path("D/b.frm")); },
       {"a.frm", "b.avi"},
       "変換先が他の変換元と同じファイルです: b.avi の変換先 D/b.frm と a.frm\n"},
      {"two outputs one file",
       [](const TempDir& d) {
         WriteBytes(d.Path("D/a.avi"), {1, 2, 3});
         fs::create_hard_link(d.Path("D/a.avi"), d.Path("D/c.avi"));
       },
       {"a.frm", "c.frm"},
       "変換先が同じファイルになります: a.frm の変換先 D/a.avi と c.frm の変換先 D/c.avi\n"},
  };
  for (const char* jobs : {"1", "2"}) {
    for (const Case& c : cases) {
      const std::string label = std::string(c.name) + ", -j " + jobs;
      fs::remove_all(files.Path(""));
      fs::create_directories(files.Path("D"));
      WriteFrm("a.frm", 3);
      WriteFrm("c.frm", 2);
      WriteAvi(files.Path("b.avi"), 4, 2, {std::vector<uint8_t>(24, 7)});
      c.links(files);
      const Contents before = ContentsOf(files.Path(""));
      std::vector<std::string> arguments = {"--force", "-j", jobs};
      arguments.insert(arguments.end(), c.sources.begin(), c.sources.end());
      arguments.push_back("D");
      const Result result = Convert(arguments);
      EXPECT_EQ(result.exit, 2) << label;
      EXPECT_EQ(result.out, "") << label;
      EXPECT_TRUE(result.err.starts_with("torvex-convert: " + std::string(c.err))) << label << "\n"
                                                                                   << result.err;
      EXPECT_EQ(Changed(before, ContentsOf(files.Path(""))), std::vector<std::string>{}) << label;
    }
  }

  // A link under a name no run writes leaves the batch to run, and the
  // source it leads to whole.
  fs::remove_all(files.Path(""));
  fs::create_directories(files.Path("D"));
  WriteFrm("a.frm", 3);
  WriteAvi(files.Path("b.avi"), 4, 2, {std::vector<uint8_t>(24, 7)});
  fs::create_hard_link(files.Path("b.avi"), files.Path("D/a-01.avi"));
  const std::vector<uint8_t> avi = ReadBytes(files.Path("b.avi"));
  const Result result = Convert({"-j", "2", "a.frm", "b.avi", "D"});
  EXPECT_EQ(result.exit, 0) << result.err;
  EXPECT_EQ(ReadBytes(files.Path("b.avi")), avi);
  EXPECT_EQ(ReadAvi(files.Path("D/a.avi"))->frames.size(), 3u);
  EXPECT_EQ(FrmHeaders(ReadBytes(files.Path("D/b.frm"))).size(), 1u);
}

// Past RLIMIT_FSIZE a write fails with EFBIG instead of the program dying
// of SIGXFSZ (status 153): the run ends as on a full disk, with its
// message, the cause, and what it wrote whole.
TEST_F(CliReliabilityTest, AFileSizeLimitEndsTheRunAsAFullDiskDoes) {
  // The system's reason in the user's language.
  const std::string kJaTooLarge = torvex_test::SystemReason(EFBIG, "ja_JP.UTF-8");
  WriteFrm("a.frm", 20, 64, 64);
  ASSERT_EQ(Convert({"-q", "a.frm", "a.avi"}).exit, 0);

  // FRM to AVI: 100 KiB hold 8 of the 12 KiB frames with headers and index.
  Result result = Convert({"--split", "a.frm", "o.avi"}, 100 * 1024);
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "torvex-convert: o.avi: AVIファイルストリーム変換エラー発生です: " + kJaTooLarge + "\n");
  const Result info = Convert({"--info", "--json", "o.avi"});
  const QJsonObject stream = QJsonDocument::fromJson(QByteArray::fromStdString(info.out))
                                 .object()["files"]
                                 .toArray()[0]
                                 .toObject()["streams"]
                                 .toArray()[0]
                                 .toObject();
  EXPECT_EQ(stream["index_kind"].toString(), "idx1") << info.out;
  EXPECT_EQ(stream["frames"].toInt(), 8) << info.out;
  EXPECT_LE(fs::file_size(files.Path("o.avi")), 100u * 1024);
  if (HaveProgram("ffprobe")) {
    EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of "
                         "csv=p=0 " +
                         Quote(files.Path("o.avi"))),
              "8\n");
  }

  // AVI to FRM: whole records of 40 + 4096 bytes, and no part of the next.
  result = Convert({"--type", "RAW-8", "a.avi", "o.frm"}, 40 * 1024);
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err, "torvex-convert: o.frm: FRMデータライトエラー発生です: " + kJaTooLarge + "\n");
  const std::vector<uint8_t> frm = ReadBytes(files.Path("o.frm"));
  EXPECT_EQ(frm.size(), 9u * 4136);
  EXPECT_EQ(FrmHeaders(frm).size(), 9u);

  // A lossless AVI whose fields chunk, written last, does not fit: every
  // frame stays, and the run fails instead of leaving a restore short.
  ASSERT_EQ(Convert({"-q", "--lossless", "--split", "a.frm", "whole.avi"}).exit, 0);
  const uint64_t whole = fs::file_size(files.Path("whole.avi"));
  result = Convert({"--lossless", "--split", "a.frm", "l.avi"}, whole - 1);
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err,
            "torvex-convert: l.avi: AVIファイルストリーム変換エラー発生です: " + kJaTooLarge + "\n");
  EXPECT_EQ(ReadAvi(files.Path("l.avi"))->frames.size(), 20u);

  // The sample maker removes the sample it could not write whole.
  result = MakeSample({"--size", "64x64", "s.frm"}, 20 * 1024);
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.err, "torvex-make-sample: s.frm: " + kJaTooLarge + "\n");
  EXPECT_FALSE(fs::exists(files.Path("s.frm")));
}

// Names shown as ls --quoting-style=shell-escape writes them (in a UTF-8
// locale), and read back by a shell as the bytes they were.
TEST(ShownName, QuotesNamesThatCouldPassForOtherLines) {
  const TempDir dir;
  struct Case {
    std::string name;
    std::string shown;
    bool asLs = true;
  } const cases[] = {
      {"plain.frm", "plain.frm"},
      // ls quotes these too; only names that could break a line are.
      {"with space's.frm", "with space's.frm", false},
      {"撮影.frm", "撮影.frm"},
      {"a\nb", "'a'$'\\n''b'"},
      {"\nb", "''$'\\n''b'"},
      {"a\n", "'a'$'\\n'"},
      {"a\r\a\b\f\v", "'a'$'\\r\\a\\b\\f\\v'"},
      {"a b\tc", "'a b'$'\\t''c'"},
      {"x\033y", "'x'$'\\033''y'"},
      {"q\"\x7f", "'q\"'$'\\177'"},
      {"bad\xff.frm", "'bad'$'\\377''.frm'"},
      {"bad\xfe\xfd.frm", "'bad'$'\\376\\375''.frm'"},
      {"c1\xc2\x85", "'c1'$'\\302\\205'"},
      {"日本\n語", "'日本'$'\\n''語'"},
      {"a'\n'b", "'a'\\'''$'\\n'\\''b'"},
      // ls writes '''it'\''s'$'\n', which a shell reads the same.
      {"it's\n", "'it'\\''s'$'\\n'", false},
  };
  const bool haveLs = HaveProgram("ls");
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(c.name);
    EXPECT_EQ(ShownName(c.name), c.shown) << label;
    if (c.shown != c.name) {
      EXPECT_EQ(RunCommand("bash -c " + Quote("printf %s " + c.shown)), c.name) << label;
    }
    if (haveLs && c.asLs) {
      WriteBytes(dir.Path(c.name), {});
      EXPECT_EQ(
          RunCommand("cd " + Quote(dir.Path("")) +
                     " && LC_ALL=C.UTF-8 ls --quoting-style=shell-escape -d -- " + Quote(c.name)),
          c.shown + "\n")
          << label;
    }
  }
}

// A name with a newline gives one result line, quoted, not two plausible
// ones; in JSON, names that are not UTF-8 keep their bytes apart.
TEST_F(CliReliabilityTest, OddNamesStayOneNameInLinesAndJson) {
  const std::string fake = "fake.avi: 5 frames\nreal.frm";
  WriteFrm(fake, 3);
  WriteBytes(files.Path("bad\xff.frm"), {1, 2, 3});
  fs::create_directory(files.Path("D"));
  Result result = Convert({fake, "bad\xff.frm", "D"});
  EXPECT_EQ(result.exit, 1);
  EXPECT_EQ(result.out, "'D/fake.avi: 5 frames'$'\\n''real.avi': 3 frames\n");
  EXPECT_TRUE(result.err.starts_with(
      "torvex-convert: 'bad'$'\\377''.frm': FRMファイル形式エラー発生です: 40 バイトのレコード"
      "ヘッダーが一つもありません (3 バイト)\ntorvex-convert: 変換 1、失敗 1、"))
      << result.err;
  // A cause the run found itself names its file the same way.
  WriteAvi(files.Path("late\nstart.avi"), 8, 4, {std::vector<uint8_t>(8 * 3 * 4, 77)}, 0x80000000);
  result = Convert({"late\nstart.avi", "late.frm"});
  EXPECT_EQ(result.exit, 1);
  EXPECT_TRUE(result.err.starts_with(
      "torvex-convert: 'late'$'\\n''start.avi': AVIファイル未サポートエラー発生です: stream "
      "positions 2147483648 to 2147483648"))
      << result.err;

  WriteFrm("bad\xfe.frm", 1);
  WriteFrm("bad\xff.frm", 1);
  WriteFrm("撮影.frm", 1);
  result = Convert({"--info", "--json", "bad\xfe.frm", "bad\xff.frm", "撮影.frm"});
  EXPECT_EQ(result.exit, 0) << result.err;
  const QJsonArray entries =
      QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object()["files"].toArray();
  ASSERT_EQ(entries.size(), 3) << result.out;
  const char* const names[] = {"bad\xfe.frm", "bad\xff.frm"};
  for (int i = 0; i < 2; ++i) {
    const QJsonObject entry = entries[i].toObject();
    EXPECT_EQ(entry["path"].toString(), QString::fromUtf8("bad\uFFFD.frm"));
    EXPECT_EQ(QByteArray::fromBase64(entry["path_bytes"].toString().toLatin1()).toStdString(),
              names[i]);
  }
  EXPECT_NE(result.out.find("\"path_bytes\":\"YmFk/y5mcm0=\""), std::string::npos) << result.out;
  EXPECT_FALSE(entries[2].toObject().contains("path_bytes")) << result.out;

  result = Convert({"--info", "bad\xfe.frm"});
  EXPECT_TRUE(result.out.starts_with("'bad'$'\\376''.frm'  FRM  72 バイト\n")) << result.out;
}
