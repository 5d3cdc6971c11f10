// Prints HTML documents (an e-mail, a conversation) through the web view's print dialog.
//
// Each document gets a web view of its own, off screen, that loads it as an e-mail's body is
// loaded: the page's own scripts off, a network session that keeps nothing, the body's
// sub-resource rules (body_load_rules.h; nothing remote for a document in spam), and no navigation
// but its own load. Preformatted text wraps at the page's width, so that no line runs off the
// paper. When its main frame has finished loading, the view prints, once, however many
// inner frames finish after it; the print dialog opens from the main queue, since it may turn a
// main loop of its own until the user closes it. A document that fails to load is logged and not
// printed.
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

  // Prints `html`, loading remote sub-resources only with `remoteContent` (no for spam).
  static void printHTML(const std::string& html, bool remoteContent);
  // The documents still loading or printing.
  static size_t pending();
  // Drops them all, as a new process would (tests).
  static void reset();
};

}  // namespace kestrun
