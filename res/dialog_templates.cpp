/*
 * Describes the application's two dialogs as data: size, font and a list of controls with id,
 * text, styles and rectangle. Each accessor builds its template on the first call and hands out
 * the same constant object afterwards, so callers may keep the reference. The version text is
 * joined in at that moment, into the main window's title and the about box's label.
 */
#include "res/dialog_templates.h"

#include "frame/picture_type.h"
#include "platform/message/message_box.h"
#include "res/resource_ids.h"
#include "res/version_info.h"

namespace {

constexpr const char* kDialogFont = "ＭＳ Ｐゴシック";
constexpr int kDialogFontPoints = 9;
constexpr unsigned kEditStyles = kStyleBorder | kStyleTabStop;

// Keeps the order of kPictureTypeList, so item n of the combo box is entry n of that table;
// reordering the table reorders the box.
std::vector<std::string> PictureTypeListTexts() {
  std::vector<std::string> texts;
  for (const PictureTypeListEntry& entry : kPictureTypeList) texts.emplace_back(entry.text);
  return texts;
}

}  // namespace

const DialogTemplate& MainDialogTemplate() {
  using K = ControlKind;
  // Rectangles are x, y, width, height inside the 243 by 173 area. The settings group spans x 7 to
  // 132 and the status group 141 to 236, both ending at y 137, above the buttons at 146. Controls
  // with kNoControlId share that value, so a control that code must address needs an id of its
  // own.
  static const DialogTemplate dialog{
      std::string("Torvex v") + kVersionText,
      kDialogFont,
      kDialogFontPoints,
      243,
      173,
      true,
      {
          {K::kPushButton, IDOK, "変換", kStyleDefaultButton | kStyleTabStop, 7, 146, 60, 20, {}},
          {K::kPushButton, IDCANCEL, "終了", kStyleTabStop, 75, 146, 57, 20, {}},
          {K::kStaticText, kNoControlId, "変換元のファイルを指定して下さい", 0, 7, 7, 127, 8, {}},
          {K::kEdit, IDC_SOURCE_PATH, "", kEditStyles, 7, 17, 177, 14, {}},
          {K::kPushButton, IDC_BROWSE_SOURCE, "Brows...", kStyleTabStop, 186, 17, 50, 14, {}},
          {K::kStaticText, kNoControlId, "変換先のファイルを指定して下さい", 0, 7, 41, 125, 8, {}},
          {K::kEdit, IDC_DESTINATION_PATH, "", kEditStyles, 7, 51, 177, 14, {}},
          {K::kPushButton, IDC_BROWSE_DESTINATION, "Brows...", kStyleTabStop, 186, 51, 50, 14, {}},
          {K::kCheckBox, IDC_FLIP_VERTICAL, "上下反転", kStyleTabStop, 16, 85, 43, 10, {}},
          {K::kStaticText, kNoControlId, "フレームレート", 0, 16, 102, 43, 8, {}},
          {K::kEdit, IDC_FRAME_RATE, "", kEditStyles, 63, 99, 41, 14, {}},
          {K::kStaticText, kNoControlId, "fps", 0, 110, 103, 10, 8, {}},
          {K::kStaticText, kStatusPhase, "FRM->AVI変換中", 0, 150, 102, 55, 8, {}},
          {K::kStaticText, kStatusFramesDone, "0", kStyleAlignRight, 149, 119, 20, 8, {}},
          {K::kStaticText, kStatusTotal, "0", kStyleAlignRight, 181, 119, 20, 8, {}},
          {K::kStaticText, kStatusSeparator, "/", 0, 175, 119, 8, 8, {}},
          {K::kStaticText, kStatusTypeLabel, "ピクチャタイプ：", 0, 150, 85, 47, 8, {}},
          {K::kStaticText, kStatusTypeName, "UYVY", 0, 197, 85, 32, 8, {}},
          {K::kGroupBox, kNoControlId, "設定", 0, 7, 73, 125, 64, {}},
          {K::kGroupBox, kNoControlId, "ステータス", 0, 141, 73, 95, 64, {}},
          {K::kStaticText, IDC_PICTURE_TYPE_CAPTION, "ピクチャタイプ", 0, 16, 121, 44, 8, {}},
          {K::kComboBox, IDC_PICTURE_TYPE, "", kStyleDropDown | kStyleVScroll | kStyleTabStop, 62,
           118, 58, 48, PictureTypeListTexts()},
      }};
  return dialog;
}

const DialogTemplate& AboutDialogTemplate() {
  using K = ControlKind;
  // The icon entry carries its resource id as decimal text, "128" for IDR_MAINFRAME, in the field
  // that holds the caption for other controls.
  static const DialogTemplate dialog{
      "Torvexのﾊﾞｰｼﾞｮﾝ情報",
      kDialogFont,
      kDialogFontPoints,
      235,
      55,
      false,
      {
          {K::kIcon, kNoControlId, std::to_string(IDR_MAINFRAME), 0, 11, 17, 20, 20, {}},
          {K::kStaticText,
           kNoControlId,
           std::string("Torvex Version ") + kVersionText,
           kStyleNoPrefix,
           40,
           10,
           119,
           8,
           {}},
          {K::kPushButton, IDOK, "OK", kStyleDefaultButton | kStyleTabStop, 178, 7, 50, 14, {}},
      }};
  return dialog;
}
