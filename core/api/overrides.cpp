/*
 * Creates a new POSIX file utility for each call, shared with nobody.
 */
#include "core/api/overrides.h"

#include "core/foundation/posix_file_utility.h"

namespace libkestrun {

std::shared_ptr<FileUtility> desktop_file_utility() { return std::make_shared<posix::PosixFileUtility>(); }

}  // namespace libkestrun
