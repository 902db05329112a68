/*
 * Translates a run's progress calls into texts for numbered dialog items and passes each to
 * SetItemText, which a derived class supplies. No progress is kept here, so an item shows whatever
 * was written to it last.
 */
#include "ui/status_item_texts.h"

#include "convert/run_texts.h"
#include "res/resource_ids.h"

namespace {

std::string_view PhaseText(RunPhase phase) {
  switch (phase) {
    case RunPhase::kAnalysingFrm:
      return Shown(RunText::kAnalysingFrm);
    case RunPhase::kConvertingFrmToAvi:
      return Shown(RunText::kConvertingFrmToAvi);
    case RunPhase::kConvertingAviToFrm:
      return Shown(RunText::kConvertingAviToFrm);
  }
  return {};
}

}  // namespace

void StatusItemTexts::ShowPhase(RunPhase phase) {
  // A converting phase resets both counters, so its ShowTotal and ShowFrameCounter calls have to
  // follow ShowPhase or their numbers are overwritten with 0. The analysing phase leaves them
  // alone.
  if (phase != RunPhase::kAnalysingFrm) {
    SetItemText(kStatusTypeLabel, std::string(Shown(RunText::kTypeLabel)));
    SetItemText(kStatusFramesDone, "0");
    SetItemText(kStatusTotal, "0");
  }
  SetItemText(kStatusPhase, std::string(PhaseText(phase)));
  if (phase != RunPhase::kAnalysingFrm) SetItemText(kStatusSeparator, std::string(Shown(RunText::kSeparator)));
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
