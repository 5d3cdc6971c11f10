// The control socket's commands (control_socket.h lists them): one named handler per "op".
// Handlers run on the control socket's thread, one at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/sync_server/json.h"
#include "tools/sync_server/sync_server.h"

namespace sync_server {

// Why a command was refused; nothing when it was carried out.
using Refusal = std::optional<std::string>;

// Carries out `command` on `server`, putting what it tells into `answer` (an object already
// holding "ok": true). May throw std::exception, which refuses the command with its text.
using ControlHandler = Refusal (*)(SyncServer& server, const json_t* command, json_t* answer);

// The handler of the op `op`, or null for an unknown op.
ControlHandler control_handler(std::string_view op);

}  // namespace sync_server
