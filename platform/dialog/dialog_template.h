#pragma once

#include <string>
#include <vector>

// A dialog as resource data: the window and its controls in template order
// (which is also the tab order), positions and sizes in dialog units.

enum class ControlKind {
  kPushButton,
  kStaticText,
  kEdit,      // single line, scrolls horizontally
  kCheckBox,  // toggles itself when clicked
  kGroupBox,
  kComboBox,
  kIcon,
};

// Control styles that the layer acts on.
enum ControlStyle : unsigned {
  kStyleTabStop = 0x0001,
  kStyleDefaultButton = 0x0002,
  kStyleAlignRight = 0x0004,
  kStyleNoPrefix = 0x0008,
  kStyleBorder = 0x0010,
  kStyleDropDown = 0x0020,  // combo box with an editable field
  kStyleVScroll = 0x0040,
};

inline constexpr int kNoControlId = -1;

struct ControlTemplate {
  ControlKind kind;
  int id;            // kNoControlId for controls nobody addresses
  std::string text;  // UTF-8; for kIcon the icon resource id in decimal
  unsigned styles;
  int x, y, width, height;         // dialog units; a combo box's height is with its list open
  std::vector<std::string> items;  // initial list of a combo box
};

struct DialogTemplate {
  std::string caption;
  std::string fontName;
  int fontPointSize;
  int width, height;  // client area, dialog units
  bool visible;       // shown as soon as it is created
  std::vector<ControlTemplate> controls;
};
