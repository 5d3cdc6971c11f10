#include "app/conversation/body_page.h"

#include "app/bridge/value_helpers.h"  // the JSON values the bridge hands out

namespace kestrun {

std::string pageFunctionCall(const std::string& name, const std::vector<std::string>& args) {
  std::string call = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) call += ", ";
    jsonette::Json(args[i]).dump(call);
  }
  return call + ")";
}

}  // namespace kestrun
