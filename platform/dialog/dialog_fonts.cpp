/*
 * Gives both spellings of the dialog font the same ordered list of substitutes, then makes that
 * font at 9 points the application's default.
 */
#include "platform/dialog/dialog_fonts.h"

#include <QApplication>
#include <QFont>

void InstallDialogFonts() {
  const QStringList substitutes = {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                                   QStringLiteral("Noto Sans CJK JP")};
  const QString dialogFont = QStringLiteral("ＭＳ Ｐゴシック");
  QFont::insertSubstitutions(dialogFont, substitutes);
  QFont::insertSubstitutions(QStringLiteral("MS PGothic"), substitutes);
  QApplication::setFont(QFont(dialogFont, 9));
}
