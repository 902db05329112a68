/*
 * Turns the message a failed run ended with into a line that names a path and a cause.
 * FailureDetail tests the message against the run_message constants from top to bottom and, for
 * opens and writes, prefers what the report kept from the moment of failure, the system error or
 * the AVI reason. Where the report kept nothing, the helpers above it look at the file again. They
 * run after the event, so they describe the file as it is by then, and each ends in a general
 * phrase for when nothing shows any more.
 */
#include "tools/torvex-convert/failure_detail.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "convert/avi_split_plan.h"
#include "convert/run_messages.h"
#include "platform/file/posix_io.h"
#include "tools/torvex-convert/avi_info.h"
#include "tools/torvex-convert/frm_info.h"
#include "tools/torvex-convert/shown_name.h"

namespace {

// Shared by the lock probe, the kept system error and the AVI open, so that a held lock reads the
// same whichever way it is found.
constexpr std::string_view kInUse = "in use by another conversion";

// "out/cap.avi" gives "out", "/cap.avi" gives "/" and a bare "cap.avi" gives ".", since access and
// statvfs fail on an empty path.
std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Why `path` cannot be opened for reading as a regular file.
std::string ReadCause(const std::string& path) {
  const int fd = OpenWithoutWaiting(path.c_str(), O_RDONLY);
  if (fd < 0) return std::strerror(errno);
  // Zeroed, so that after a failed fstat the mode is neither a directory nor a regular file and
  // the answer is "not a regular file".
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const bool directory = S_ISDIR(status.st_mode);
  ::close(fd);
  // Opening a directory read-only succeeds, so it has to be told by its mode and given the
  // system's text by hand.
  if (directory) return std::strerror(EISDIR);
  if (!regular) return "not a regular file";
  return "the system refused to open it";
}

// Why `path` cannot be created or written, without creating or changing it.
std::string WriteCause(const std::string& path) {
  struct stat status {};
  // A failed stat is taken as nothing being there yet; what counts then is whether the folder
  // allows a new entry, which needs both write and search permission.
  if (::stat(path.c_str(), &status) != 0) {
    if (::access(FolderOf(path).c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return "the system refused to create it";
  }
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  // Without O_CREAT and O_TRUNC, so the probe neither makes the file nor empties it.
  const int fd = OpenWithoutWaiting(path.c_str(), O_WRONLY);
  if (fd < 0) return std::strerror(errno);
  // LOCK_NB makes a held lock fail at once instead of waiting for its owner. The result is stored
  // before close, which may change errno and also gives up a lock the probe itself obtained.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  if (locked) return std::string(kInUse);
  return "the system refused to open it";
}

// Why writing into `path` failed, as far as it shows afterwards.
std::string WriteFailureCause(const std::string& path) {
  struct statvfs space {};
  // f_bavail counts the blocks open to ordinary users, so space reserved for the superuser still
  // reads as a full disk.
  if (::statvfs(FolderOf(path).c_str(), &space) == 0 && space.f_bavail == 0) {
    return std::strerror(ENOSPC);
  }
  return "the system refused the write";
}

// What makes the FRM file unusable when the run names no cause of its own:
// no whole header.
std::string FrmFormatCause(const std::string& path) {
  const auto read = ReadFrmInfo(path);
  // The reader's own reason wins; if it could read the file, the size shows how far it is from one
  // header.
  if (const auto* reason = std::get_if<std::string>(&read)) return *reason;
  return "no whole 40-byte record header (" + std::to_string(std::get<FrmInfo>(read).fileBytes) +
         " bytes)";
}

// What the conversion's stream delivers instead of 24-bit frames.
std::string UnsupportedCause(const std::string& path) {
  const auto read = ReadAviInfo(path);
  const auto* info = std::get_if<AviInfo>(&read);
  // A stream number is needed to ask for its problem; without one, or with no problem found, the
  // general sentence below is used.
  if (info != nullptr && info->convertedStream) {
    if (const auto problem = ConversionProblem(path, *info->convertedStream)) return *problem;
  }
  return "the frames are not 24-bit bitmaps without a colour table";
}

// The system's reason for a failed open or write; a lock held by another
// conversion in the command line's own words.
std::string SystemCause(int error) {
  // The system's text for EWOULDBLOCK would not tell the user that another conversion holds the
  // file.
  if (error == EWOULDBLOCK) return std::string(kInUse);
  return OpenFailureText(error);
}

std::string Line(const std::string& path, std::string_view cause) {
  return ShownName(path) + ": " + std::string(cause);
}

}  // namespace

std::string FailureDetail(std::string_view message, const Conversion& conversion,
                          const RunReport& report) {
  namespace m = run_message;
  const ConversionSettings& settings = conversion.settings;
  const bool fromFrm = settings.sourceKind == kFileKindFrm;
  const std::string& source = settings.sourcePath;
  const std::string destination = conversion.streamed ? "-" : settings.destinationPath;
  // The run may be writing a file other than the one asked for, as a split does with its numbered
  // names; the report's current output then names the file that failed.
  const std::string output =
      conversion.streamed || report.currentOutput.empty() ? destination : report.currentOutput;
  const std::string& aviReason = report.aviReason;
  const std::string avi = fromFrm ? output : source;
  const int error = report.systemError;

  // The FRM file is the source in one direction and the destination in the other, so the same
  // message needs a read probe or a write probe.
  if (message == m::kFrmOpen) {
    if (fromFrm) return Line(source, error != 0 ? SystemCause(error) : ReadCause(source));
    return Line(destination, error != 0 ? SystemCause(error) : WriteCause(destination));
  }
  // Has to precede the plain format case, which would otherwise blame the headers of a file that
  // merely changed during the run.
  if (message == m::kFrmFormat && report.sourceChanged) {
    return Line(source, "changed while it was read (its length or time of change)");
  }
  if (message == m::kFrmFormat) return Line(source, FrmFormatCause(source));
  if (message == m::kAviOpen) {
    // Set when the frames do not fit one AVI file, giving for instance "100000 frames need 3 AVI
    // files, and standard output takes one". Tested first, because no file is at fault here and a
    // probe would mislead.
    if (report.streamFiles > 0) {
      return Line(destination, std::to_string(report.streamFrames) + " frames need " +
                                   std::to_string(report.streamFiles) +
                                   " AVI files, and standard output takes one");
    }
    // Ahead of the AVI reason, so that a lock is named as such even when a reason was kept too.
    if (fromFrm && error == EWOULDBLOCK) return Line(avi, kInUse);
    if (!aviReason.empty()) return Line(avi, aviReason);
    return Line(avi, fromFrm ? WriteCause(avi) : ReadCause(avi));
  }
  if (message == m::kFrameDecoderOpen || message == m::kGetFrame) {
    return Line(source, aviReason.empty() ? "the frames cannot be read" : aviReason);
  }
  if (message == m::kNoVideoStream) return Line(source, "no video stream");
  if (message == m::kUnsupported) return Line(source, UnsupportedCause(source));
  if (message == m::kPictureType) {
    return Line(destination, "no picture type to write (UYVY YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU)");
  }
  if (message == m::kBadDestination) return Line(destination, "the destination is the source");
  if (message == m::kFrmHeaderWrite || message == m::kFrmDataWrite) {
    return Line(destination, error != 0 ? SystemCause(error) : WriteFailureCause(destination));
  }
  // With no system error kept, control falls to the next test, which checks the disk for space
  // instead.
  if (message == m::kAviStreamWrite && error != 0) return Line(output, SystemCause(error));
  if (message == m::kAviStreamWrite || message == m::kAviStreamCreate ||
      message == m::kAviStreamFormat) {
    return Line(output, WriteFailureCause(output));
  }
  if (message == m::kAviInfo || message == m::kGetStream || message == m::kStreamInfo ||
      message == m::kFrameDecoderClose) {
    return Line(source, aviReason.empty() ? "the AVI services refused it" : aviReason);
  }
  // A message matched by no test above has no file or cause to add.
  return {};
}
