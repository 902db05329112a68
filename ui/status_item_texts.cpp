#include "ui/status_item_texts.h"

#include "res/resource_ids.h"

namespace {

const char* PhaseText(RunPhase phase) {
  switch (phase) {
    case RunPhase::kAnalysingFrm:
      return "FRMファイル解析中";
    case RunPhase::kConvertingFrmToAvi:
      return "FRM->AVI変換中";
    case RunPhase::kConvertingAviToFrm:
      return "AVI->FRM変換中";
  }
  return "";
}

}  // namespace

void StatusItemTexts::ShowPhase(RunPhase phase) {
  if (phase != RunPhase::kAnalysingFrm) {
    SetItemText(kStatusTypeLabel, "ピクチャタイプ：");
    SetItemText(kStatusFramesDone, "0");
    SetItemText(kStatusTotal, "0");
  }
  SetItemText(kStatusPhase, PhaseText(phase));
  if (phase != RunPhase::kAnalysingFrm) SetItemText(kStatusSeparator, "/");
}

void StatusItemTexts::ShowTypeName(std::string_view name) {
  SetItemText(kStatusTypeName, std::string(name));
}

void StatusItemTexts::ShowTotal(int64_t frames) {
  SetItemText(kStatusTotal, std::to_string(frames));
}

void StatusItemTexts::ShowFrameCounter(int64_t frame) {
  SetItemText(kStatusFramesDone, std::to_string(frame));
}
