#pragma once

// Maps the dialog font of the templates, "ＭＳ Ｐゴシック" (also spelled
// "MS PGothic"), to an installed Japanese proportional Gothic and makes it
// the application font, so message boxes and file choosers match.
void InstallDialogFonts();
