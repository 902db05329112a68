/*
 * Turns a file dialog's flags, filter string and texts into a FileChooserRequest and passes it to
 * a replaceable chooser function, by default one that runs Qt's own file dialog. DoModal builds
 * the request, calls the current chooser and stores a path only when one was chosen. The chooser
 * is one static shared by all file dialogs, so SetFileChooser affects every later DoModal.
 */
#include "platform/dialog/file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <algorithm>

#include "platform/dialog/dialog.h"
#include "platform/dialog/win_app.h"
#include "platform/message/message_box.h"

namespace {

// Once the folder is read, the columns after the name fit their contents
// and the name column takes the rest of the view, but no less than its own
// contents need.
void FitColumnsWhenLoaded(QFileDialog& chooser) {
  // Both are inner parts of Qt's dialog; if either is not found, the columns keep their usual
  // widths.
  auto* model = chooser.findChild<QFileSystemModel*>();
  auto* view = chooser.findChild<QTreeView*>();
  if (!model || !view) return;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
    QHeaderView* header = view->header();
    int others = 0;
    for (int column = 1; column < header->count(); ++column) {
      view->resizeColumnToContents(column);
      others += header->sectionSize(column);
    }
    // Called through the base class because QTreeView declares its override protected.
    const int nameNeeds = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0);
    // In a view 500 wide with 220 taken by the others, the name gets 280, or 320 if its contents
    // need that.
    header->resizeSection(0, std::max(nameNeeds, view->viewport()->width() - others));
  });
}

std::optional<std::string> ShowQtChooser(const FileChooserRequest& request) {
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->Window();
  QFileDialog chooser(owner, request.title);
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setOption(QFileDialog::HideNameFilterDetails);
  chooser.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  chooser.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  chooser.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  chooser.setNameFilters(request.nameFilters);
  chooser.setDefaultSuffix(request.defaultSuffix);
  // Connected before the directory is set, so that the first folder's loading is caught too.
  FitColumnsWhenLoaded(chooser);
  chooser.setDirectory(request.folder.isEmpty() ? QDir::currentPath() : request.folder);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
  return QFile::encodeName(chooser.selectedFiles().constFirst()).toStdString();
}

FileChooser& CurrentChooser() {
  static FileChooser chooser = ShowQtChooser;
  return chooser;
}

}  // namespace

QStringList NameFiltersFromFilterString(std::string_view filter) {
  const QStringList parts = QString::fromUtf8(filter.data(), filter.size()).split(u'|');
  QStringList filters;
  // Takes name and pattern in pairs and stops at an empty name. "Text|*.txt;*.log||" gives the one
  // filter "Text (*.txt *.log)".
  for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
    const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return filters;
}

CFileDialog::CFileDialog(bool openFileDialog, std::string defaultExtension, unsigned flags,
                         std::string filter)
    : open_(openFileDialog),
      defaultExtension_(std::move(defaultExtension)),
      flags_(flags),
      filter_(std::move(filter)) {}

FileChooserRequest CFileDialog::Request() const {
  FileChooserRequest request;
  request.save = !open_;
  request.title = QString::fromStdString(title_);
  request.nameFilters = NameFiltersFromFilterString(filter_);
  request.defaultSuffix = QString::fromStdString(defaultExtension_);
  if (!request.nameFilters.isEmpty()) {
    // Matches a first filter with one plain extension: "Data (*.csv)" makes the suffix "csv",
    // while "(*.*)" or "(*.txt *.log)" leaves the given default.
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const QRegularExpressionMatch match = single.match(request.nameFilters.constFirst());
    if (match.hasMatch()) request.defaultSuffix = match.captured(1);
  }
  request.fileMustExist = flags_ & OFN_FILEMUSTEXIST;
  request.confirmOverwrite = !open_ && (flags_ & OFN_OVERWRITEPROMPT);
  request.folder = QString::fromStdString(folder_);
  return request;
}

int CFileDialog::DoModal() {
  const std::optional<std::string> chosen = CurrentChooser()(Request());
  if (!chosen) return IDCANCEL;
  pathName_ = *chosen;
  return IDOK;
}

// Hands back the previous chooser so the caller can restore it; an empty one brings back the Qt
// dialog.
FileChooser CFileDialog::SetFileChooser(FileChooser chooser) {
  FileChooser previous = std::move(CurrentChooser());
  CurrentChooser() = chooser ? std::move(chooser) : FileChooser(ShowQtChooser);
  return previous;
}
