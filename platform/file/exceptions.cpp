/*
 * Turns system errors into report texts. CauseFromErrno reduces an errno value to a cause, which
 * CFileException stores with the file name; GetErrorMessage later looks up the cause's text and
 * puts the name in it, and what() gives the same text as a C string. The text table is indexed
 * directly by the Cause values, so its rows must stay in the order of that enum.
 */
#include "platform/file/exceptions.h"

#include <cerrno>
#include <string_view>
#include <utility>

namespace {

// Each cause's text with its English form, %1 the file.
constexpr FrameworkText kCauseTexts[] = {
    {"エラーはありませんでした。", "No error occurred."},
    {"%1 へのアクセス中に不明なエラーが発生しました。",
     "An unknown error occurred while accessing %1."},
    {"%1 が見つかりませんでした。", "%1 was not found."},
    {"%1 に正しくないパスが含まれています。", "%1 contains an incorrect path."},
    {"開いているファイルが多すぎるため、%1 を開けませんでした。",
     "%1 could not be opened because there are too many open files."},
    {"%1 へのアクセスは拒否されました。", "Access to %1 was denied."},
    {"正しくないファイル ハンドルが %1 に関連付けられていました。",
     "An incorrect file handle was associated with %1."},
    {"現在のディレクトリ %1 は削除できませんでした。",
     "%1 could not be removed because it is the current directory."},
    {"%1 を作成できませんでした。そのディレクトリはいっぱいです。",
     "%1 could not be created because the directory is full."},
    {"%1 のシークに失敗しました。", "Seek failed on %1."},
    {"%1 へのアクセス中にハードウェア I/O エラーが報告されました。",
     "A hardware I/O error was reported while accessing %1."},
    {"%1 へのアクセス中に共有違反が発生しました。",
     "A sharing violation occurred while accessing %1."},
    {"%1 へのアクセス中にロック違反が発生しました。",
     "A locking violation occurred while accessing %1."},
    {"%1 へのアクセス中にディスクがいっぱいになりました。", "Disk full while accessing %1."},
    {"%1 の末尾以降にアクセスしようとしました。",
     "An attempt was made to access %1 past its end."},
};
constexpr FrameworkText kUntitledFile = {"無題のファイル", "an unnamed file"};
constexpr FrameworkText kOutOfMemory = {"メモリが不足しています。", "Out of memory."};


}  // namespace

const char* CException::what() const noexcept {
  // Building the message can throw, for example when memory runs out, and an exception leaving a
  // noexcept function would end the process.
  try {
    what_ = GetErrorMessage();
  } catch (...) {
    return "CException";
  }
  // The pointer stays valid until the next what() on this object or the object's end.
  return what_.c_str();
}

CFileException::CFileException(int cause, std::string fileName, long osError)
    : m_cause(cause), m_strFileName(std::move(fileName)), m_lOsError(osError) {}

// Several errno values share a cause, so callers that need the exact error keep it in m_lOsError.
int CFileException::CauseFromErrno(int error) {
  switch (error) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
    // lseek also reports EINVAL, for a bad offset; CFile::Seek therefore raises badSeek itself
    // instead of coming here.
    case EINVAL:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case ESPIPE:
      return badSeek;
    case EIO:
      return hardIO;
    case EBUSY:
    case ETXTBSY:
    // Equal to EAGAIN on Linux; flock with LOCK_NB reports it when another opener holds the lock.
    case EWOULDBLOCK:
      return sharingViolation;
    case ENOLCK:
    case EDEADLK:
      return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    default:
      return genericException;
  }
}

FrameworkText FileCauseText(int cause) {
  // The sign is tested before the cast, which would turn -1 into a huge index. The table has 15
  // rows, so 14 is the last valid cause and 15 gets the generic text.
  return cause >= 0 && static_cast<std::size_t>(cause) < std::size(kCauseTexts)
             ? kCauseTexts[cause]
             : kCauseTexts[CFileException::genericException];
}

FrameworkText UntitledFileText() { return kUntitledFile; }

FrameworkText MemoryReportText() { return kOutOfMemory; }

std::vector<FrameworkText> AllFrameworkTexts() {
  // New rows of the cause table are included by themselves; a separate text needs its own
  // push_back.
  std::vector<FrameworkText> texts(std::begin(kCauseTexts), std::end(kCauseTexts));
  texts.push_back(kUntitledFile);
  texts.push_back(kOutOfMemory);
  return texts;
}

std::string FileReport(std::string_view causeText, std::string_view file) {
  std::string message(causeText);
  // Only the first %1 is replaced, so a file named "a%1.txt" appears unchanged. A text without %1,
  // such as that of cause 0, is returned as it is.
  if (const std::size_t at = message.find("%1"); at != std::string::npos) {
    message.replace(at, 2, file);
  }
  return message;
}

std::string CFileException::GetErrorMessage() const {
  return FileReport(FileCauseText(m_cause).shown,
                    m_strFileName.empty() ? UntitledFileText().shown : m_strFileName);
}

std::string CMemoryException::GetErrorMessage() const { return std::string(kOutOfMemory.shown); }
