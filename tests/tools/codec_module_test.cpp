// The codec module as the command-line programs find it: they link no
// FFmpeg library, open the module from their own folder's ../lib/torvex,
// and without it fail only the streams that need a codec.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/convert/convert_test_support.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

TEST(CodecModuleLinks, CommandLineProgramsLinkNoFfmpegLibraryAndTheModuleDoes) {
  for (const char* program : {TORVEX_CONVERT_PATH, TORVEX_MAKE_SAMPLE}) {
    int status = -1;
    const std::string libraries = RunCommand("ldd " + Quote(program), &status);
    ASSERT_EQ(status, 0) << program;
    for (const char* ffmpeg : {"libavcodec", "libavformat", "libavutil", "libswscale"}) {
      EXPECT_EQ(libraries.find(ffmpeg), std::string::npos) << program << " links " << ffmpeg;
    }
  }
  int status = -1;
  const std::string libraries = RunCommand("ldd " + Quote(TORVEX_CODEC_MODULE), &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(libraries.find("libavcodec"), std::string::npos) << libraries;
}

// The converter copied into bin/ of a folder of its own, with what the
// case puts in its lib/torvex.
class CodecModuleBeside : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path program = TORVEX_CONVERT_PATH;
    const fs::path module = TORVEX_CODEC_MODULE;
    const fs::path bin = dir.Root() / "bin";
    moduleDir =
        fs::weakly_canonical(bin / fs::relative(module.parent_path(), program.parent_path()));
    modulePath = (moduleDir / module.filename()).string();
    fs::create_directories(bin);
    fs::create_directories(moduleDir);
    copied = (bin / program.filename()).string();
    fs::copy_file(program, copied);

    std::vector<uint8_t> samples(8 * 4);
    std::iota(samples.begin(), samples.end(), uint8_t{0});
    WriteBytes(dir.Path("in.frm"), FrmBytes({Raw8Record(8, 4, samples)}));
    std::string errors;
    ASSERT_EQ(RunStatus("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=32x24:rate=25 "
                        "-frames:v 2 -c:v mjpeg " +
                        Quote(dir.Path("mjpeg.avi"))),
              0);
  }

  static int RunStatus(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The copied converter's exit status; its standard error in `err`. In
  // the C locale, so that the loader's reasons are English as the texts.
  int Convert(const std::string& arguments, std::string* err) {
    const std::string errPath = dir.Path("stderr.txt");
    const int status =
        RunStatus("cd " + Quote(dir.Path("")) + " && LC_ALL=C " + Quote(copied) + " -q --force " +
                  arguments + " </dev/null >/dev/null 2>" + Quote(errPath));
    const std::vector<uint8_t> bytes = ReadBytes(errPath);
    err->assign(bytes.begin(), bytes.end());
    return status;
  }

  TempDir dir;
  fs::path moduleDir;
  std::string modulePath;
  std::string copied;
};

TEST_F(CodecModuleBeside, AModuleThatDoesNotOpenFailsOnlyCodecStreamsNamingItAndWhy) {
  struct Case {
    const char* name;
    const char* moduleFrom;  // a file copied in as the module, or null for none
    const char* moduleText;  // else bytes written as the module, or null for none
    const char* reason;      // the loader's, after the module's path
  } const cases[] = {
      {"missing", nullptr, nullptr, ": cannot open shared object file: No such file or directory"},
      {"not a shared object", nullptr, "not a module\n", ": file too short"},
      {"no entry point", TORVEX_MODULE_WITHOUT_ENTRY, nullptr,
       ": undefined symbol: TorvexCodecModule_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(modulePath);
    if (c.moduleFrom != nullptr) fs::copy_file(c.moduleFrom, modulePath);
    if (c.moduleText != nullptr) {
      const std::string text = c.moduleText;
      WriteBytes(modulePath, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string err;
    EXPECT_EQ(Convert("mjpeg.avi out.frm", &err), 1);
    // In the C locale: English, the loader's reasons too.
    const std::string expected =
        "torvex-convert: mjpeg.avi: Video stream open error: codec 'MJPG': no codec module (" +
        modulePath + "): " + modulePath + c.reason;
    EXPECT_TRUE(err.starts_with(expected)) << err;
    // Captures and bitmap AVI files need no codec, nor does a lossless AVI
    // without FFV1; an FFV1 one fails before its file is made.
    EXPECT_EQ(Convert("in.frm dib.avi", &err), 0) << err;
    EXPECT_EQ(Convert("dib.avi back.frm", &err), 0) << err;
    EXPECT_EQ(ReadAvi(dir.Path("dib.avi"))->frames.size(), 1u);
    EXPECT_EQ(Convert("--lossless in.frm y800.avi", &err), 0) << err;
    EXPECT_EQ(Convert("--lossless=ffv1 in.frm ffv1.avi", &err), 1);
    EXPECT_TRUE(err.starts_with("torvex-convert: ffv1.avi: ")) << err;
    EXPECT_NE(err.find(": codec FFV1: no codec module (" + modulePath + "): "), std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(dir.Path("ffv1.avi")));
  }
  // The copy of the program has no message catalogue beside it: its own
  // texts stay English under a Japanese locale.
  const std::string err = RunCommand("cd " + Quote(dir.Path("")) + " && LC_ALL=ja_JP.UTF-8 " +
                                     Quote(copied) + " -q --force mjpeg.avi out.frm 2>&1");
  EXPECT_TRUE(err.starts_with("torvex-convert: mjpeg.avi: Video stream open error: ")) << err;
}

TEST_F(CodecModuleBeside, TheModuleIsFoundFromTheProgramsOwnFolderAndKeepsTheCodecLogQuiet) {
  fs::copy_file(TORVEX_CODEC_MODULE, modulePath);
  std::string err;
  EXPECT_EQ(Convert("mjpeg.avi out.frm", &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_TRUE(fs::exists(dir.Path("out.frm")));

  // A damaged second frame, of which the decoder would log its complaint:
  // the program's setting reached the module, so only our own lines show.
  std::vector<uint8_t> bytes = ReadBytes(dir.Path("mjpeg.avi"));
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t second = text.find("00dc", text.find("00dc", text.find("movi")) + 4);
  ASSERT_NE(second, std::string::npos);
  ASSERT_LT(second + 300, bytes.size());
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(second + 208), 60, uint8_t{0});
  WriteBytes(dir.Path("damaged.avi"), bytes);
  EXPECT_EQ(Convert("damaged.avi damaged.frm", &err), 0) << err;
  EXPECT_NE(err, "");
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("torvex-convert: ")) << line;
  }
}

// A program whose file was replaced while it runs (as an upgrade does)
// reads its own path with " (deleted)" behind the name: the module is still
// found in the folder's lib/torvex. The run starts from a descriptor of the
// old file after a new one took its name, so it sees exactly that.
TEST_F(CodecModuleBeside, TheModuleIsFoundAfterTheProgramsFileIsReplaced) {
  fs::copy_file(TORVEX_CODEC_MODULE, modulePath);
  const int program = ::open(copied.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0);
  fs::copy_file(copied, copied + ".new");
  fs::rename(copied + ".new", copied);
  const std::string errPath = dir.Path("stderr.txt");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::chdir(dir.Path("").c_str()) != 0 || ::dup2(err, STDERR_FILENO) < 0) _exit(126);
    char name[] = "torvex-convert";
    char quiet[] = "-q";
    char source[] = "mjpeg.avi";
    char destination[] = "out.frm";
    char* const arguments[] = {name, quiet, source, destination, nullptr};
    char locale[] = "LC_ALL=C";
    char* const environment[] = {locale, nullptr};
    ::fexecve(program, arguments, environment);
    _exit(127);
  }
  ::close(program);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::vector<uint8_t> err = ReadBytes(errPath);
  EXPECT_EQ(std::string(err.begin(), err.end()), "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Two records of 32 x 24 UYVY.
  EXPECT_EQ(fs::file_size(dir.Path("out.frm")), 2u * (40 + 32 * 24 * 2));
}

}  // namespace
