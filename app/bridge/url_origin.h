// The origin of a URL: where a request goes, as redirects are judged.
#pragma once

#include <string>

namespace kestrun_host {

// "scheme://host:port" of `url`, in lower case and with the scheme's port when the URL names
// none; empty when the URL cannot be parsed.
std::string url_origin(const std::string& url);

}  // namespace kestrun_host
