#pragma once

#include <string>
#include <vector>

// A menu as a list of items: command items (MF_STRING) and separators.
class CMenu {
 public:
  struct Item {
    unsigned flags;
    unsigned id;
    std::string text;  // UTF-8, "&" marks the mnemonic
  };

  void AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = {});
  const std::vector<Item>& Items() const { return items_; }

 private:
  std::vector<Item> items_;
};
