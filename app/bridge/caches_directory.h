// A rule the caches directory keeps (caches_directory.cpp).
#pragma once

#include <string>

namespace kestrun {

// True for a name that is one folder below another: not empty, not "." or "..", no "/".
bool isPlainFolderName(const std::string& name);

}  // namespace kestrun
