// Who this device is to the sync server when the run program registers it: the vendor id and the
// device's name, as the desktop host passes them.
#pragma once

#include <string>

namespace kestrun_run {

// The machine's id from /etc/machine-id; without one, the id kept in `data_directory`/vendor-id,
// or else `fresh_id`, kept there from now on. Throws std::runtime_error when that file cannot be
// written.
std::string vendor_id(const std::string& data_directory, const std::string& fresh_id);

// The host name; "localhost" when the system gives none.
std::string device_name();

}  // namespace kestrun_run
