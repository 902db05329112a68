// torvex-thumbnailer [-s SIZE] INPUT OUTPUT: the first record of an FRM file
// as a PNG thumbnail for file managers, no larger than SIZE (128) on either
// side. It runs on whatever file a desktop meets, so it reads one record
// of bounded size and needs neither a display nor the codec module.

#include <getopt.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "viewer/frame_image.h"

namespace {

// Of picture data and of its decoded bitmap.
constexpr uint64_t kRecordLimit = uint64_t{32} << 20;
constexpr int kLargestSize = 1024;

int Usage(FILE* to, int status) {
  std::fputs("Usage: torvex-thumbnailer [-s SIZE] INPUT OUTPUT\n", to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 128;
  const option options[] = {{"size", required_argument, nullptr, 's'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "s:h", options, nullptr)) != -1;) {
    if (c == 'h') return Usage(stdout, 0);
    if (c != 's') return Usage(stderr, 2);
    char* end = nullptr;
    const long wanted = std::strtol(optarg, &end, 10);
    if (*optarg == '\0' || *end != '\0' || wanted < 1 || wanted > kLargestSize) {
      std::fprintf(stderr, "torvex-thumbnailer: size %s is not 1 to %d\n", optarg, kLargestSize);
      return 2;
    }
    size = static_cast<int>(wanted);
  }
  if (argc - optind != 2) return Usage(stderr, 2);
  const std::string input = argv[optind];
  const std::string output = argv[optind + 1];

  struct stat status {};
  if (stat(input.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    std::fprintf(stderr, "torvex-thumbnailer: %s is not a regular file\n", input.c_str());
    return 1;
  }
  const LoadedFrame frame = LoadFirstFrmRecord(input, kRecordLimit);
  if (!frame.failure.empty() || frame.width <= 0 || frame.height <= 0) {
    std::fprintf(stderr, "torvex-thumbnailer: %s: %s\n", input.c_str(),
                 frame.failure.empty() ? "no picture" : frame.failure.c_str());
    return 1;
  }
  QImage thumbnail = ThumbnailOf(ImageOf(frame), size);
  const QString path = QFileInfo(QString::fromStdString(input)).absoluteFilePath();
  thumbnail.setText("Thumb::URI", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
  thumbnail.setText("Thumb::MTime", QString::number(static_cast<qint64>(status.st_mtime)));
  thumbnail.setText("Thumb::Size", QString::number(static_cast<qint64>(status.st_size)));
  thumbnail.setText("Software", "torvex-thumbnailer");
  if (!thumbnail.save(QString::fromStdString(output), "PNG")) {
    std::fprintf(stderr, "torvex-thumbnailer: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
