#pragma once

#include <optional>
#include <string>

// The destination proposed for a source named alone: the source's name
// with the other kind's extension (take1.frm gives take1.avi). None when the
// source's kind is not recognised, when the name so made is not of the other
// kind, or when such a file (or link) exists already: a file is overwritten
// only when the user named it.
std::optional<std::string> ProposedDestination(const std::string& source);
