/*
 * Ensures callers hold a callable log, since calling an empty `std::function` throws.
 */
#include "app/analytics/ledger/ledger_log.h"

#include <cstdio>

namespace libledger {

LogFunction log_or_stderr(LogFunction log) {
  if (log) return log;
  return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

}  // namespace libledger
