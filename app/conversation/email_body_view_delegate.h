// EmailBodyViewDelegate: how a body view (the HTML body web view, the plain-text body view) reports
// to the host that shows it: the expanded e-mail cell of the conversation, the full-body window.
//
// A body view holds its delegate without owning it. Threads: main thread only; both messages come
// from the view's event handling.
#pragma once

#include <string>

namespace kestrun {

class EmailBodyViewDelegate {
 public:
  // The user followed a mail link in the body; `url` is the whole "mailto:" text, query included.
  virtual void handleEmailURLClicked(const std::string& url) = 0;
  // The body finished loading or its height changed: the host reads the view's height again and
  // lays itself out. Hosts that size the body some other way need not listen.
  virtual void handleHeightChange() {}

 protected:
  ~EmailBodyViewDelegate() = default;
};

}  // namespace kestrun
