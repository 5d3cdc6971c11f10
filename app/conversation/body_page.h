// BodyPage: what the attachment half of a body web view (email_body_attachments.h) needs of the
// page it serves: a way to call the page's script functions, and the window that panels and alerts
// attach to. The body web view implements it; tests put a recording page in its place.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

namespace kui {
class Window;
}

namespace kestrun {

class BodyPage {
 public:
  virtual ~BodyPage() = default;

  // Calls the function `name` of the page's script with string arguments: the text
  // pageFunctionCall(name, args), evaluated in the page's main frame in the world "kestrun". The
  // result is not awaited; a page that is gone or lacks the function drops the call.
  virtual void callPageFunction(const std::string& name, const std::vector<std::string>& args) = 0;

  // The window that shows the page, for save panels and alerts as its sheets; null when the page
  // is in none (they are then application-modal). Not owned.
  virtual kui::Window* window() const = 0;
};

// The script text that calls `name` with `args`: name("a", "b"), each argument a JSON string
// literal, so that quotes, backslashes and line breaks in a file name stay text.
std::string pageFunctionCall(const std::string& name, const std::vector<std::string>& args);

}  // namespace kestrun
