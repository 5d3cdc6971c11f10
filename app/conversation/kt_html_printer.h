// Prints HTML documents (an e-mail, a conversation) through the web view's print dialog.
//
// Each document gets a web view of its own, off screen, that loads it as an e-mail's body is
// loaded: the page's own scripts off, a network session that keeps nothing, sub-resources only
// from data URLs, the web and the attachments folder (the page's base), and no navigation but its
// own load. When its main frame has finished loading, the view prints, once, however many inner
// frames finish after it. A document that fails to load is logged and not printed.
//
// Ownership: the printer keeps each view, in one process-wide list, until its printing has ended
// (or its load failed), and lets go of it on the main queue after that. Threads: main thread only.
#pragma once

#include <cstddef>
#include <string>

namespace kestrun {

class KTHTMLPrinter {
 public:
  KTHTMLPrinter() = delete;

  static void printHTML(const std::string& html);
  // The documents still loading or printing.
  static size_t pending();
  // Drops them all, as a new process would (tests).
  static void reset();
};

}  // namespace kestrun
