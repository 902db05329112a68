#include "platform/dialog/menu.h"

bool CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
  items_.push_back({flags, id, text});
  return true;
}
