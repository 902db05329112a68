/*
 * Maps resource ids to fixed UTF-8 text through a switch.
 */
#include "res/string_table.h"

#include "res/resource_ids.h"

std::string LoadResourceString(int id) {
  switch (id) {
    case IDS_ABOUTBOX:
      return "Torvex のﾊﾞｰｼﾞｮﾝ情報(&A)...";
    default:
      return {};
  }
}
