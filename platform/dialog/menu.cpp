/*
 * Appends items in call order, without checking flags or ids.
 */
#include "platform/dialog/menu.h"

void CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
  items_.push_back({flags, id, text});
}
