// Where the ledger's few lines go (upload errors, save failures, the front's warnings): a function
// the owner gives, or standard error. The application hands in its own logger.
#pragma once

#include <functional>
#include <string>

namespace libledger {

using LogFunction = std::function<void(const std::string& line)>;

// `log`, or a function that writes each line to standard error when it is empty.
LogFunction log_or_stderr(LogFunction log);

}  // namespace libledger
