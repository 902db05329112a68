/*
 * Derives a destination path by swapping the source's extension, and gives none unless the place
 * on disk is known to be free.
 */
#include "ui/proposed_destination.h"

#include <filesystem>
#include <system_error>

#include "convert/file_kind.h"

std::optional<std::string> ProposedDestination(const std::string& source) {
  const FileKind sourceKind = FileKindOfPath(source);
  if (sourceKind == kFileKindUnknown) return std::nullopt;
  const FileKind otherKind = sourceKind == kFileKindFrm ? kFileKindAvi : kFileKindFrm;
  std::filesystem::path proposal(source);
  proposal.replace_extension(otherKind == kFileKindAvi ? ".avi" : ".frm");
  if (FileKindOfPath(proposal.string()) != otherKind) return std::nullopt;
  std::error_code error;
  // Links are not followed, so a dangling link counts as existing. An error that leaves existence
  // undecided yields a type other than not_found and also ends without a proposal.
  const std::filesystem::file_status status = std::filesystem::symlink_status(proposal, error);
  if (status.type() != std::filesystem::file_type::not_found) return std::nullopt;
  return proposal.string();
}
