/*
 * Takes the error text from a temporary locale object, leaving the process's locale alone; an
 * unavailable locale falls back to strerror.
 */
#include "tests/support/system_reason.h"

#include <locale.h>
#include <string.h>

namespace torvex_test {

std::string SystemReason(int error, const std::string& locale) {
  const locale_t chosen = newlocale(LC_ALL_MASK, locale.c_str(), nullptr);
  if (chosen == nullptr) return strerror(error);
  std::string reason = strerror_l(error, chosen);
  freelocale(chosen);
  return reason;
}

}  // namespace torvex_test
