#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Chooser options, with the framework's names and values. On Linux only
// these two change the chooser: Qt's chooser has no read-only check box and
// never changes the current folder.
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr unsigned OFN_HIDEREADONLY = 0x0004;
inline constexpr unsigned OFN_NOCHANGEDIR = 0x0008;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

// What a file chooser is asked to show.
struct FileChooserRequest {
  bool save = false;
  QString title;
  QStringList nameFilters;  // Qt's form: "Name (*.a *.b)"
  QString defaultSuffix;    // added to a typed name without an extension
  bool fileMustExist = false;
  bool confirmOverwrite = false;
  QString folder;  // where it starts; empty: the working folder
};

// Shows a chooser; the chosen file's full path, none when cancelled.
using FileChooser = std::function<std::optional<std::string>(const FileChooserRequest&)>;

// Qt name filters of a filter string of "|"-separated name and pattern
// pairs ("Name|*.a;*.b||").
QStringList NameFiltersFromFilterString(std::string_view filter);

// A file chooser in its open or save form over a non-native QFileDialog
// (the same chooser everywhere), modal to the active dialog. Its detail
// view widens the size, type and date columns to their contents.
class CFileDialog {
 public:
  // Opens with no initial file name.
  CFileDialog(bool openFileDialog, std::string defaultExtension, unsigned flags,
              std::string filter);

  void SetTitle(std::string title) { title_ = std::move(title); }
  // The folder the chooser starts in; by default the working folder.
  void SetInitialFolder(std::string folder) { folder_ = std::move(folder); }
  // IDOK when a file was chosen, IDCANCEL otherwise.
  int DoModal();
  const std::string& GetPathName() const { return pathName_; }

  // The request DoModal hands to the chooser. A name typed without an
  // extension gets the first filter's extension when it names exactly one,
  // else the default extension.
  FileChooserRequest Request() const;

  // Replaces the chooser that DoModal uses (tests answer it without a
  // screen); an empty one restores the Qt chooser. Gives the previous one.
  static FileChooser SetFileChooser(FileChooser chooser);

 private:
  bool open_;
  std::string defaultExtension_;
  unsigned flags_;
  std::string filter_;
  std::string title_;
  std::string folder_;
  std::string pathName_;
};
