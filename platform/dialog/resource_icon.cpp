/*
 * Id 128 becomes ":/icons/128.ico", tested for existence before an icon is built.
 */
#include "platform/dialog/resource_icon.h"

#include <QFile>

QIcon LoadIconResource(int id) {
  const QString path = QStringLiteral(":/icons/%1.ico").arg(id);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}
