// SIGINT before the first frame (during the record walk or the index scan)
// on the command line, for one file and for a batch of several at once:
// every destination stays as it was, or is not left behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "convert/file_kind.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/child_memory.h"
#include "tools/torvex-convert/batch.h"
#include "tools/torvex-convert/interruption.h"
#include "tools/torvex-convert/run_conversion.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

Conversion ConversionOf(const std::string& source, const std::string& destination) {
  Conversion conversion;
  conversion.source = source;
  conversion.destination = destination;
  conversion.sourceKind = FileKindOfPath(source);
  // As the command line converts: each record as its own type, UYVY into FRM.
  if (conversion.sourceKind == kFileKindAvi) conversion.pictureType = PictureType::kUyvy8;
  return conversion;
}

}  // namespace

TEST(InterruptedRun, ASignalBeforeTheFirstFrameLeavesEveryDestinationAsItWas) {
  for (const bool batch : {false, true}) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(testing::Message() << "batch " << batch << ", force " << force);
      TempDir dir;
      WriteBytes(dir.Path("a.frm"), FrmBytes({Raw8Record(4, 2, std::vector<uint8_t>(8, 1)),
                                              Raw8Record(4, 2, std::vector<uint8_t>(8, 2))}));
      WriteAvi(dir.Path("b.avi"), 4, 2, {std::vector<uint8_t>(24, 3)});
      fs::create_directory(dir.Path("out"));
      std::vector<Conversion> conversions = {
          ConversionOf(dir.Path("a.frm"), dir.Path("out/a.avi")),
          ConversionOf(dir.Path("b.avi"), dir.Path("out/b.frm"))};
      if (!batch) conversions.pop_back();
      // With --force the destinations exist: an AVI and an FRM of three frames.
      std::vector<std::vector<uint8_t>> old;
      if (force) {
        WriteAvi(dir.Path("out/a.avi"), 4, 2,
                 std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(24, 9)));
        WriteBytes(dir.Path("out/b.frm"), FrmBytes(std::vector<FrmRecord>(
                                              3, Raw8Record(4, 2, std::vector<uint8_t>(8, 9)))));
        old = {ReadBytes(dir.Path("out/a.avi")), ReadBytes(dir.Path("out/b.frm"))};
      }
      RunConsole console;
      console.force = force;
      const std::string err = dir.Path("err.txt");
      const torvex_test::ChildRun run = torvex_test::RunInChild([&] {
        if (std::freopen(err.c_str(), "w", stderr) == nullptr) return -1;
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return -1;
        // The signal is noted before the run starts its work, as one that
        // comes during the walk or the scan is.
        const auto interrupted = [&](const Conversion& conversion, ConversionReport& report,
                                     const FrameProgress& = {}) {
          if (batch) ::kill(::getppid(), SIGINT);
          std::raise(SIGINT);
          return RunConversion(conversion, console, report);
        };
        if (batch) return RunBatch(conversions, 2, BatchConsole{false, false}, interrupted);
        CatchInterruptions(true);
        ConversionReport report;
        return interrupted(conversions.front(), report);
      });
      EXPECT_EQ(run.exitCode, 130);
      std::ifstream in(err);
      std::string line;
      int stops = 0;
      while (std::getline(in, line)) {
        EXPECT_TRUE(line.starts_with("torvex-convert: " + dir.Path("")) &&
                    line.ends_with(": conversion interrupted"))
            << line;
        ++stops;
      }
      EXPECT_GE(stops, 1);
      if (force) {
        EXPECT_EQ(ReadBytes(dir.Path("out/a.avi")), old[0]);
        EXPECT_EQ(ReadBytes(dir.Path("out/b.frm")), old[1]);
      } else {
        EXPECT_TRUE(fs::is_empty(dir.Path("out")));
      }
    }
  }
}
