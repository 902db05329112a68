/*
 * Puts two translators into the Qt application: the qtbase catalogue loaded from Qt's translations
 * folder, and a small one that answers from a table in memory. Qt asks the translator installed
 * last first, so the table is searched before the catalogue.
 */
#include "platform/dialog/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <map>
#include <string_view>
#include <utility>

namespace {

// Texts of Qt 6's file chooser that Qt's Japanese catalogue lacks: the file
// types of its list and its message on a name that cannot be used.
class MissingQtTranslations : public QTranslator {
 public:
  explicit MissingQtTranslations(QObject* parent) : QTranslator(parent) {}
  // No catalogue is loaded into this object, so the base class would report it as empty although
  // translate has texts.
  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    // Built on the first call; the string_view keys compare characters, not pointers.
    static const std::map<std::pair<std::string_view, std::string_view>, const char*> texts = {
        {{"QAbstractFileIconProvider", "Folder"}, "フォルダ"},
        {{"QAbstractFileIconProvider", "Drive"}, "ドライブ"},
        {{"QAbstractFileIconProvider", "File"}, "ファイル"},
        {{"QAbstractFileIconProvider", "%1 File"}, "%1 ファイル"},
        {{"QFileSystemModel",
          "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer "
          "characters or no punctuation marks."},
         "<b>\"%1\" という名前は使用できません。</b><p>文字数を減らすか、句読点を含まない"
         "別の名前を使用してください。"},
    };
    // A string_view must not be built from a null pointer.
    if (!context || !sourceText) return {};
    const auto text = texts.find({context, sourceText});
    // A null QString means "not found here" and lets Qt ask the next translator.
    return text == texts.end() ? QString() : QString::fromUtf8(text->second);
  }
};

}  // namespace

void InstallQtTranslations() {
  QCoreApplication* application = QCoreApplication::instance();
  auto* catalogue = new QTranslator(application);
  // A catalogue that fails to load is not installed; the application still owns and deletes it.
  if (catalogue->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(catalogue);
  QCoreApplication::installTranslator(new MissingQtTranslations(application));
}
