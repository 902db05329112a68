#include "platform/file/exceptions.h"

#include <cerrno>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kCauseTexts[] = {
    "エラーはありませんでした。",
    "%1 へのアクセス中に不明なエラーが発生しました。",
    "%1 が見つかりませんでした。",
    "%1 に正しくないパスが含まれています。",
    "開いているファイルが多すぎるため、%1 を開けませんでした。",
    "%1 へのアクセスは拒否されました。",
    "正しくないファイル ハンドルが %1 に関連付けられていました。",
    "現在のディレクトリ %1 は削除できませんでした。",
    "%1 を作成できませんでした。そのディレクトリはいっぱいです。",
    "%1 のシークに失敗しました。",
    "%1 へのアクセス中にハードウェア I/O エラーが報告されました。",
    "%1 へのアクセス中に共有違反が発生しました。",
    "%1 へのアクセス中にロック違反が発生しました。",
    "%1 へのアクセス中にディスクがいっぱいになりました。",
    "%1 の末尾以降にアクセスしようとしました。",
};

}  // namespace

const char* CException::what() const noexcept {
  try {
    what_ = GetErrorMessage();
  } catch (...) {
    return "CException";
  }
  return what_.c_str();
}

CFileException::CFileException(int cause, std::string fileName, long osError)
    : m_cause(cause), m_strFileName(std::move(fileName)), m_lOsError(osError) {}

int CFileException::CauseFromErrno(int error) {
  switch (error) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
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

std::string CFileException::GetErrorMessage() const {
  const std::string_view text =
      m_cause >= 0 && static_cast<std::size_t>(m_cause) < std::size(kCauseTexts)
          ? kCauseTexts[m_cause]
          : kCauseTexts[genericException];
  const std::string_view name =
      m_strFileName.empty() ? std::string_view("無題のファイル") : std::string_view(m_strFileName);
  std::string message(text);
  if (const std::size_t at = message.find("%1"); at != std::string::npos) {
    message.replace(at, 2, name);
  }
  return message;
}

std::string CMemoryException::GetErrorMessage() const { return "メモリが不足しています。"; }
