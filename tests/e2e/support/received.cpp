/*
 * Polls the test server's record of received requests until one satisfies a predicate, and on
 * timeout fails the test with what the last poll returned.
 */
#include "e2e/support/received.h"

#include <gtest/gtest.h>

#include "e2e/support/end_to_end_test.h"

namespace e2e {

std::vector<jsonette::Json> receivedParams(const kestrun_run::ServerControl& server, const std::string& method) {
  return server.ask(jsonette::Json::object{{"op", "received"}, {"method", method}})["params"].array_items();
}

std::optional<jsonette::Json> waitForReceived(const kestrun_run::ServerControl& server, const std::string& method,
                                              const std::function<bool(const jsonette::Json&)>& wanted) {
  std::optional<jsonette::Json> found;
  std::vector<jsonette::Json> seen;
  const bool arrived = kestrun_run_test::waitUntil(
      [&] {
        // The list is replaced at each poll, so the failure message names a record once however
        // many polls saw it.
        seen = receivedParams(server, method);
        for (const jsonette::Json& params : seen) {
          // The loop goes on past a match, so of several matching records the newest is returned.
          if (wanted(params)) found = params;
        }
        return found.has_value();
      },
      kWait);
  if (arrived) return found;
  std::string text;
  for (const jsonette::Json& params : seen) text += "\n  " + params.dump();
  ADD_FAILURE() << "the server received no such " << method << "; it received:" << (text.empty() ? " none" : text);
  return std::nullopt;
}

}  // namespace e2e
