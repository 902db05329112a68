/*
 * Turns a pair of file kinds into at most one message; two unknown kinds report the source, not
 * equality.
 */
#include "convert/conversion_checks.h"

#include "convert/run_texts.h"

std::optional<std::string_view> CheckFileKinds(FileKind sourceKind, FileKind destinationKind) {
  if (sourceKind < 0) return Shown(RunText::kBadSource);
  if (destinationKind < 0) return Shown(RunText::kBadDestinationName);
  if (sourceKind == destinationKind) return Shown(RunText::kBadDestinationType);
  return std::nullopt;
}
