#pragma once

#include <QRect>

class QFont;

// Average character width and height of a dialog font in pixels.
struct DialogBaseUnits {
  int x;
  int y;
};

// Base units as the platform defines them: the average width of "A".."Z"
// "a".."z", rounded, and the font height.
DialogBaseUnits BaseUnitsOfFont(const QFont& font);

// Pixels of a horizontal or vertical distance in dialog units (a quarter of
// the average width, an eighth of the height), rounded to nearest.
int HorizontalDluToPixels(int dlu, const DialogBaseUnits& units);
int VerticalDluToPixels(int dlu, const DialogBaseUnits& units);

// A rectangle in dialog units (x, y, width, height) in pixels.
QRect MapDialogRect(const QRect& dlu, const DialogBaseUnits& units);
