#include "app/conversation/kt_html_printer.h"

namespace kestrun {
namespace {

std::vector<std::string>& documents() {
  static std::vector<std::string> printed;
  return printed;
}

}  // namespace

void KTHTMLPrinter::printHTML(const std::string& html) { documents().push_back(html); }

const std::vector<std::string>& KTHTMLPrinter::printed() { return documents(); }

void KTHTMLPrinter::reset() { documents().clear(); }

}  // namespace kestrun
