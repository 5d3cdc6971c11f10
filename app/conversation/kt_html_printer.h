// Prints an HTML document. A stand-in until the conversation view lands: the documents asked to be
// printed are kept, in order, for tests and the run program to read.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

namespace kestrun {

class KTHTMLPrinter {
 public:
  static void printHTML(const std::string& html);
  static const std::vector<std::string>& printed();
  // Forgets the documents, as a new process would (tests).
  static void reset();
};

}  // namespace kestrun
