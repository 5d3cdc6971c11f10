// The HTML pages of the HTTPS side's sign-in flows: plain forms, no script, laid out for a
// window 320 points wide.
#pragma once

#include <string>

namespace sync_server {

// `text` with "&", "<", ">", '"' and "'" written as entities, safe inside elements and quoted
// attributes.
std::string html_escape(const std::string& text);

// A whole page: `title` (escaped here) as its title and heading, then `body`, which is HTML.
std::string html_page(const std::string& title, const std::string& body);

// <input type="hidden"> of a name and value, both escaped.
std::string hidden_field(const std::string& name, const std::string& value);

}  // namespace sync_server
