#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

// A text of the framework's reports as it shows it, with its English form
// for users of other languages.
struct FrameworkText {
  std::string_view shown;
  std::string_view english;
};

// The report text of a file exception's cause, %1 standing for the file.
FrameworkText FileCauseText(int cause);
// What stands for the file of an exception without a file name.
FrameworkText UntitledFileText();
// The report of a failed allocation.
FrameworkText MemoryReportText();
// Every text above, for a message catalogue.
std::vector<FrameworkText> AllFrameworkTexts();
// A cause's text (in either form) with `file` for %1.
std::string FileReport(std::string_view causeText, std::string_view file);

// Base of the framework's exceptions; GetErrorMessage gives the framework's
// standard report text.
class CException : public std::exception {
 public:
  virtual std::string GetErrorMessage() const = 0;
  const char* what() const noexcept override;

 private:
  mutable std::string what_;
};

class CFileException : public CException {
 public:
  enum Cause {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  CFileException() = default;
  CFileException(int cause, std::string fileName, long osError = -1);

  // Cause for an errno value.
  static int CauseFromErrno(int error);

  // The cause's text with the file's full path for %1 ("無題のファイル"
  // when the file has no name).
  std::string GetErrorMessage() const override;

  int m_cause = none;
  std::string m_strFileName;
  long m_lOsError = -1;  // the errno behind the cause; -1 when none is known
};

class CMemoryException : public CException {
 public:
  std::string GetErrorMessage() const override;  // "メモリが不足しています。"
};
