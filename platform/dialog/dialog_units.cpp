/*
 * Converts template distances to pixels through the font's average letter width and its height.
 */
#include "platform/dialog/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace {

// a * b / c rounded to nearest, for non-negative c.
int MulDiv(int a, int b, int c) {
  // Widened so the product cannot overflow. Halves go away from zero: 5 * 6 / 4 gives 8, -5 * 6 /
  // 4 gives -8.
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsOfFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // 390 pixels for 52 letters is 7.5 each: 390 / 26 = 15, (15 + 1) / 2 = 8.
  return {(width / 26 + 1) / 2, metrics.height()};
}

int HorizontalDluToPixels(int dlu, const DialogBaseUnits& units) { return MulDiv(dlu, units.x, 4); }

int VerticalDluToPixels(int dlu, const DialogBaseUnits& units) { return MulDiv(dlu, units.y, 8); }

QRect MapDialogRect(const QRect& dlu, const DialogBaseUnits& units) {
  return {HorizontalDluToPixels(dlu.x(), units), VerticalDluToPixels(dlu.y(), units),
          HorizontalDluToPixels(dlu.width(), units), VerticalDluToPixels(dlu.height(), units)};
}
