// What the test's sync server received from the program, by method (its "received" control), and a
// bounded wait for a record the test expects there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jsonette/json.h"
#include "tools/kestrun_run/server_process.h"

namespace e2e {

// The parameters of every request of `method` the server received, oldest first.
std::vector<jsonette::Json> receivedParams(const kestrun_run::ServerControl& server, const std::string& method);

// Waits until a request of `method` whose parameters answer `wanted` has arrived; those
// parameters, or none after kWait (the test failed, with the parameters of the requests of that
// method seen).
std::optional<jsonette::Json> waitForReceived(const kestrun_run::ServerControl& server, const std::string& method,
                                              const std::function<bool(const jsonette::Json&)>& wanted);

}  // namespace e2e
